// The built module for the host's tests, loaded once per test program, and
// copies of it with a property list of a test's choosing.
#pragma once

#include "minihost/MiniHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace minihost::test {

std::filesystem::path ModulePath();
std::filesystem::path EmptyModulePath();

// The module, loaded on first use and kept for the whole program.
const Module& LoadedModule();

// The property-list bytes the build wrote beside the module.
std::vector<uint8_t> ModulePropertyList();

// A fresh copy of the module in a folder of its own, carrying `list` as its
// property list (a file beside it, or its resource on Windows). An empty
// list leaves the copy without one. The folder goes when the copy does.
struct ModuleCopy {
    explicit ModuleCopy(const std::vector<uint8_t>& list);
    ~ModuleCopy();
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;
    std::filesystem::path path;
};

// What body throws as E, or a failure and "" when it throws nothing.
template <typename E, typename Body> std::string MessageOf(Body body)
{
    try {
        body();
    } catch (const E& error) {
        return error.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return "";
}

// Expects statement to throw an E whose message contains text.
#define EXPECT_MESSAGE(E, statement, text)                                                                   \
    do {                                                                                                     \
        const std::string message_ = ::minihost::test::MessageOf<E>([&] { statement; });                     \
        EXPECT_NE(message_.find(text), std::string::npos) << "message: " << message_;                        \
    } while (false)

// Property-list bytes from a header and properties, laid out as a module
// stores them; count defaults to the number of properties.
std::vector<uint8_t> WritePropertyList(const std::vector<Property>& properties, int16_t headerWord = 1,
    int32_t listVersion = 0, int64_t count = -1);

} // namespace minihost::test
