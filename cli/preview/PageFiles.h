// The preview's page (HTML, CSS and plain JavaScript from cli/preview/page/),
// compiled into the program so that it needs no files beside it.
#pragma once

#include <cstddef>
#include <string_view>

namespace ornavel::cli {

struct PageFile {
    const char* path; // as requested, e.g. "/preview.js"
    const char* type; // its Content-Type
    std::string_view body;
};

extern const PageFile kPageFiles[];
extern const size_t kPageFileCount;

} // namespace ornavel::cli
