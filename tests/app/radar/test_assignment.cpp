// The assignment is optimal: as many allowed pairs as possible, then the
// least total cost, checked against every possible assignment of small
// problems and on matrices where taking the cheapest pair first goes wrong.

#include "assignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr double X = AssignmentSolver::kForbidden;

struct Best {
    int pairs = -1;
    double cost = 0;
};

// Every partial assignment of rows to distinct allowed columns.
void enumerate(const std::vector<double>& c, int rows, int cols, int row, std::vector<bool>& used, int pairs,
               double cost, Best& best)
{
    if (row == rows) {
        if (pairs > best.pairs || (pairs == best.pairs && cost < best.cost))
            best = {pairs, cost};
        return;
    }
    enumerate(c, rows, cols, row + 1, used, pairs, cost, best);
    for (int j = 0; j < cols; ++j) {
        const double v = c[static_cast<std::size_t>(row * cols + j)];
        if (used[static_cast<std::size_t>(j)] || std::isinf(v))
            continue;
        used[static_cast<std::size_t>(j)] = true;
        enumerate(c, rows, cols, row + 1, used, pairs + 1, cost + v, best);
        used[static_cast<std::size_t>(j)] = false;
    }
}

// The pairs made are allowed, distinct and add up to the returned cost.
int checkPairs(const std::vector<double>& c, int rows, int cols, const std::vector<int>& rowToCol, double total)
{
    EXPECT_EQ(rowToCol.size(), static_cast<std::size_t>(rows));
    std::set<int> seen;
    double sum = 0;
    int pairs = 0;
    for (int i = 0; i < rows; ++i) {
        const int j = rowToCol[static_cast<std::size_t>(i)];
        if (j < 0)
            continue;
        EXPECT_LT(j, cols);
        EXPECT_TRUE(seen.insert(j).second) << "column " << j << " twice";
        EXPECT_FALSE(std::isinf(c[static_cast<std::size_t>(i * cols + j)])) << "forbidden pair " << i << "," << j;
        sum += c[static_cast<std::size_t>(i * cols + j)];
        ++pairs;
    }
    EXPECT_NEAR(sum, total, 1e-9);
    return pairs;
}

TEST(Assignment, MatchesEveryPossibleAssignmentOnRandomProblems)
{
    std::mt19937_64 rng(2024);
    std::uniform_int_distribution<int> size(1, 6);
    std::uniform_real_distribution<double> value(-20.0, 20.0), chance(0.0, 1.0);
    AssignmentSolver solver;  // one solver throughout: its arrays are reused across shapes
    std::vector<int> rowToCol;
    for (int trial = 0; trial < 600; ++trial) {
        const int rows = size(rng), cols = size(rng);
        const double forbidden = trial % 3 == 0 ? 0.0 : chance(rng) * 0.8;
        std::vector<double> c(static_cast<std::size_t>(rows * cols));
        for (double& v : c)
            v = chance(rng) < forbidden ? X : (trial % 5 == 0 ? std::round(value(rng) / 5) : value(rng));
        Best best;
        std::vector<bool> used(static_cast<std::size_t>(cols));
        enumerate(c, rows, cols, 0, used, 0, 0.0, best);
        const double total = solver.solve(c.data(), rows, cols, rowToCol);
        const int pairs = checkPairs(c, rows, cols, rowToCol, total);
        ASSERT_EQ(pairs, best.pairs) << "trial " << trial << " (" << rows << " x " << cols << ")";
        ASSERT_NEAR(total, best.cost, 1e-9) << "trial " << trial << " (" << rows << " x " << cols << ")";
    }
}

struct HandCase {
    const char* name;
    int rows, cols;
    std::vector<double> cost;
    std::vector<int> expected;  // the optimal rowToCol
    double greedyCost;          // what the cheapest-pair-first rule would pay
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class HandMade : public ::testing::TestWithParam<HandCase> {};

TEST_P(HandMade, BeatsTheCheapestPairFirst)
{
    const HandCase& k = GetParam();
    AssignmentSolver solver;
    std::vector<int> rowToCol;
    const double total = solver.solve(k.cost.data(), k.rows, k.cols, rowToCol);
    EXPECT_EQ(rowToCol, k.expected);
    checkPairs(k.cost, k.rows, k.cols, rowToCol, total);
    EXPECT_LT(total, k.greedyCost);
}

INSTANTIATE_TEST_SUITE_P(
    Assignment, HandMade,
    ::testing::Values(
        // Greedy takes (0,0) for 1 and is left with (1,1) for 100.
        HandCase{"Square", 2, 2, {1, 2, 2, 100}, {1, 0}, 101},
        // Greedy takes (0,0) for 1, then (2,1) for 3, and row 1 pays 50; the
        // optimum is 2 + 2 + 4.
        HandCase{"ThreeByThree", 3, 3, {1, 2, 9, 2, 50, 50, 50, 3, 4}, {1, 0, 2}, 1 + 3 + 50},
        // Costs d2 - gate as the tracker builds them, with a column per row
        // for "unassigned" at 0: greedy gives row 0 column 0 (-10) and row 1
        // goes unassigned (0); the optimum is -9 + -8.
        HandCase{"GatedWithUnassigned", 2, 4, {-10, -9, 0, X, -8, X, X, 0}, {1, 0}, -10},
        // More rows than columns (solved transposed).
        HandCase{"Tall", 3, 2, {1, 2, 2, 100, 50, 60}, {1, 0, -1}, 1 + 60}),
    [](const ::testing::TestParamInfo<HandCase>& info) { return std::string(info.param.name); });

TEST(Assignment, LeavesRowsWithoutAllowedColumnsUnassigned)
{
    AssignmentSolver solver;
    std::vector<int> rowToCol;
    const std::vector<double> none = {X, X, X, X};
    EXPECT_EQ(solver.solve(none.data(), 2, 2, rowToCol), 0.0);
    EXPECT_EQ(rowToCol, (std::vector<int>{-1, -1}));
    // Row 1 can only take column 0; row 0 could take either and yields it.
    const std::vector<double> one = {-5, -1, -2, X};
    EXPECT_DOUBLE_EQ(solver.solve(one.data(), 2, 2, rowToCol), -3);
    EXPECT_EQ(rowToCol, (std::vector<int>{1, 0}));
    EXPECT_EQ(solver.solve(none.data(), 0, 0, rowToCol), 0.0);
    EXPECT_TRUE(rowToCol.empty());
}

}  // namespace
