#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testing_diagnose {

/// The files of a gzip-compressed tar, by their path inside it; fails the test when it cannot
/// be read.
std::map<std::string, std::string> read_tar_gz(const std::vector<std::uint8_t>& bytes);

}  // namespace testing_diagnose
