// Numbers read from recording and result file names.

#include "number_fields.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberFields, RecordingNameTable)
{
    // The table expects the number between the first and second underscore, read like strtol. A
    // leading blank and a sign are accepted, and digits stop at the first non-digit. A value
    // outside int gives -1, as does a missing second underscore.
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"data.bin", -1},
        {"data_abc_1.bin", -1},
        {"data_12x_1.bin", 12},
        {"data_12_20250220.bin", 12},
        {"data_12.bin", -1},  // no second underscore
        {"data__1.bin", -1},
        {"data_ 7_x.bin", 7},
        {"data_-3_x.bin", -3},
        {"data_+4_x.bin", 4},
        {"data_2147483647_x.bin", 2147483647},
        {"data_2147483648_x.bin", -1},  // does not fit: no number
        {"data_99999999999999999999_x.bin", -1},
        {"data_-2147483648_x.bin", -2147483647 - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract_number_from_filename(c.name), c.expected) << c.name;
}

TEST(NumberFields, DividedNameTable)
{
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"Result_7.bin", 7},  {"Result_.bin", -1},  {"Result7.bin", -1},
        {"Result_12", -1},    {"Result_3_x.bin", 3}, {"Result_5000000000.bin", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract_number_from_filename_div(c.name), c.expected) << c.name;
}

TEST(NumberFields, MergeKeyTable)
{
    const struct {
        const char* path;
        int expected;
    } cases[] = {
        {"a_b/output_12.bin", 12}, {"dir/output_x.bin", -1}, {"output_3", -1},
        {"my_dir/output", -1},      {"out_1.2.bin", 1},       {"output_9999999999.bin", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merge_order_key(c.path), c.expected) << c.path;
}

TEST(NumberFields, StrictFieldAcceptsDigitsOnly)
{
    // An empty field passes, as do leading zeros; a sign, a blank or a letter fails.
    EXPECT_TRUE(is_strict_number_field(""));
    EXPECT_TRUE(is_strict_number_field("0123"));
    EXPECT_FALSE(is_strict_number_field("12x"));
    EXPECT_FALSE(is_strict_number_field(" 1"));
    EXPECT_FALSE(is_strict_number_field("-1"));
}

}  // namespace
