// Which loaded shared object holds a given code address.
#pragma once

#include <filesystem>

namespace ornavel::frei0r {

// The file the dynamic loader opened for the object that holds address, as
// it was named when loaded; empty when the address lies in no loaded object.
std::filesystem::path LibraryContaining(const void* address);

} // namespace ornavel::frei0r
