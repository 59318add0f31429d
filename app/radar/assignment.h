#pragma once
// Optimal rectangular assignment: rows to distinct columns at the least total
// cost, by shortest augmenting paths with dual potentials (Hungarian /
// Jonker-Volgenant), O(n^2 m) for n = min(rows, cols), m = max(rows, cols).
//
// A pair may be forbidden (kForbidden, e.g. gated out). The result pairs as
// many rows as the allowed pairs permit and, among those assignments, has the
// least total cost. Costs may be negative. Callers that want "leave a row
// unassigned at a price" give each row a column of its own at that price.
//
// Thread rules: the solver keeps its working arrays between calls (nothing is
// allocated once they have grown to the largest problem seen); one thread at
// a time.

#include <limits>
#include <vector>

class AssignmentSolver {
public:
    static constexpr double kForbidden = std::numeric_limits<double>::infinity();

    // `cost` holds rows x cols values, row after row. Fills rowToCol (size
    // rows; the column of each row or -1) and returns the total cost of the
    // pairs made.
    double solve(const double* cost, int rows, int cols, std::vector<int>& rowToCol);

private:
    std::vector<double> a_;  // the problem with n <= m, forbidden pairs priced out, 1-based
    std::vector<double> u_, v_, minv_;
    std::vector<int> p_, way_;
    std::vector<char> used_;
};
