// Work shared among threads where the system lets them be started: a part
// whose thread cannot be started (a limit on processes, no memory) runs on
// the calling thread, so that the work is done either way.
#pragma once

#include <exception>
#include <thread>
#include <vector>

// Runs work(part) for parts 0 to parts - 1, each but the first on a thread
// of its own where one starts, and returns when all are done.
template <typename Work>
void ShareWork(unsigned parts, const Work& work) {
  std::vector<std::thread> helpers;
  unsigned started = 1;  // parts 1 to started - 1 run on helpers
  try {
    helpers.reserve(parts);
    for (; started < parts; ++started) helpers.emplace_back([&work, started] { work(started); });
  } catch (const std::exception&) {
    // No thread more: the rest of the parts run here.
  }
  work(0);
  for (unsigned part = started; part < parts; ++part) work(part);
  for (std::thread& helper : helpers) helper.join();
}

// The threads worth asking for: up to four, one where the system says nothing.
inline unsigned WorkThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1u : (cores < 4 ? cores : 4u);
}
