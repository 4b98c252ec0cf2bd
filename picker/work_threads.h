// Work shared among threads where the system lets them be started: a slice
// whose thread cannot be started (a limit on processes, no memory) runs on
// the calling thread, so that the work is done either way.
#pragma once

#include <exception>
#include <thread>
#include <vector>

// Runs work(slice) for every slice below slices, each but slice 0 on a
// thread of its own where one starts, and returns when all are done.
template <typename Work>
void ShareWork(unsigned slices, const Work& work) {
  std::vector<std::thread> helpers;
  unsigned started = 1;  // the slices below this one, but slice 0, run on helpers
  try {
    helpers.reserve(slices);
    for (; started < slices; ++started) helpers.emplace_back([&work, started] { work(started); });
  } catch (const std::exception&) {
    // No thread more: the remaining slices run here.
  }
  work(0);
  for (unsigned slice = started; slice < slices; ++slice) work(slice);
  for (std::thread& helper : helpers) helper.join();
}

// The threads worth asking for: up to four, one where the system says nothing.
inline unsigned WorkThreads() {
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1u : (cores < 4 ? cores : 4u);
}
