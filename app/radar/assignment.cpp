#include "assignment.h"

#include <algorithm>
#include <cmath>

double AssignmentSolver::solve(const double* cost, int rows, int cols, std::vector<int>& rowToCol)
{
    rowToCol.assign(static_cast<std::size_t>(std::max(rows, 0)), -1);
    if (rows <= 0 || cols <= 0)
        return 0.0;

    // Solve with n <= m: transpose a tall problem.
    const bool transposed = rows > cols;
    const int n = transposed ? cols : rows;
    const int m = transposed ? rows : cols;
    auto at = [&](int i, int j) {  // problem coordinates, 0-based
        return transposed ? cost[static_cast<std::size_t>(j) * cols + i] : cost[static_cast<std::size_t>(i) * cols + j];
    };

    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            const double c = at(i, j);
            if (!std::isfinite(c))
                continue;
            lo = any ? std::min(lo, c) : c;
            hi = any ? std::max(hi, c) : c;
            any = true;
        }
    if (!any)
        return 0.0;

    // Allowed costs shifted to [0, R]. A forbidden pair costs more than any n
    // allowed pairs together, so the least-cost complete assignment uses as
    // few forbidden pairs as possible, and beyond that minimises the allowed
    // ones.
    const double range = hi - lo;
    const double big = n * range + 1.0;
    const std::size_t stride = static_cast<std::size_t>(m) + 1;
    a_.resize((static_cast<std::size_t>(n) + 1) * stride);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) {
            const double c = at(i, j);
            a_[(i + 1) * stride + (j + 1)] = std::isfinite(c) ? c - lo : big;
        }

    const double inf = std::numeric_limits<double>::infinity();
    u_.assign(n + 1, 0.0);
    v_.assign(m + 1, 0.0);
    p_.assign(m + 1, 0);  // row (1-based) holding each column, 0 when free
    way_.assign(m + 1, 0);
    minv_.resize(m + 1);
    used_.resize(m + 1);
    for (int i = 1; i <= n; ++i) {
        // Grow a tree of tight edges from row i until it reaches a free
        // column, then flip the path.
        p_[0] = i;
        int j0 = 0;
        std::fill(minv_.begin(), minv_.end(), inf);
        std::fill(used_.begin(), used_.end(), 0);
        do {
            used_[j0] = 1;
            const int i0 = p_[j0];
            const double* row = &a_[i0 * stride];
            double delta = inf;
            int j1 = 0;
            for (int j = 1; j <= m; ++j) {
                if (used_[j])
                    continue;
                const double cur = row[j] - u_[i0] - v_[j];
                if (cur < minv_[j]) {
                    minv_[j] = cur;
                    way_[j] = j0;
                }
                if (minv_[j] < delta) {
                    delta = minv_[j];
                    j1 = j;
                }
            }
            for (int j = 0; j <= m; ++j) {
                if (used_[j]) {
                    u_[p_[j]] += delta;
                    v_[j] -= delta;
                } else {
                    minv_[j] -= delta;
                }
            }
            j0 = j1;
        } while (p_[j0] != 0);
        do {
            const int j1 = way_[j0];
            p_[j0] = p_[j1];
            j0 = j1;
        } while (j0 != 0);
    }

    double total = 0.0;
    for (int j = 1; j <= m; ++j) {
        if (p_[j] == 0)
            continue;
        const int i = p_[j] - 1;
        const double c = at(i, j - 1);
        if (!std::isfinite(c))
            continue;
        total += c;
        if (transposed)
            rowToCol[j - 1] = i;
        else
            rowToCol[i] = j - 1;
    }
    return total;
}
