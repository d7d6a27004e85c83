// Names each case of a parameterised test after the `name` of its case.
#pragma once

#include <string>

#include <gtest/gtest.h>

struct CaseName {
    template <typename Case> std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};
