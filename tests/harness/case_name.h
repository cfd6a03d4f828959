#pragma once

#include <gtest/gtest.h>

#include <string>

// Names a table's cases in GoogleTest's output after the row's own name field:
// INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(Row{"Name", ...}), CaseName()).
struct CaseName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const
    {
        return info.param.name;
    }
};
