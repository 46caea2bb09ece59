#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace quarn::testing {

// Looks at processes through /proc: what tests of started children and their groups need.

struct ProcessStat {
  char state = 0;
  int ppid = 0;
  int pgrp = 0;
};

// State, parent and process group of a process, or nothing once it is gone.
inline std::optional<ProcessStat> process_stat(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  auto close = line.rfind(')');
  ProcessStat found;
  if (close == std::string::npos ||
      std::sscanf(line.c_str() + close + 1, " %c %d %d", &found.state, &found.ppid, &found.pgrp) != 3) {
    return std::nullopt;
  }
  return found;
}

// Running (not ended, not a zombie).
inline bool alive(int pid) {
  auto stat = process_stat(pid);
  return stat && stat->state != 'Z';
}

// The processes of a process group that still run.
inline std::vector<int> live_members(int group) {
  std::vector<int> members;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    auto stat = process_stat(std::stoi(name));
    if (stat && stat->pgrp == group && stat->state != 'Z') members.push_back(std::stoi(name));
  }
  return members;
}

inline std::string process_name(int pid) { return read_file("/proc/" + std::to_string(pid) + "/comm"); }

// Waits until `done` holds, polling; false when `limit` passed first.
template <typename Done>
bool within(std::chrono::milliseconds limit, Done done) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace quarn::testing
