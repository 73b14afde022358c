// What the thread rule refuses: two owners of one name, and a thread that
// loops on its owner's stop between passes instead of a repeating task.
#include "util/owned_threads.h"

struct Sweeper {
  qm::ThreadOwner threads{"worker"};
};

struct Sampler {
  qm::ThreadOwner threads{"worker"};
  void run() {
    while (!threads.wait_for(std::chrono::seconds(1))) sample();
  }
  void sample();
};
