// What the thread rule refuses: a detached thread, started outside an owner.
#include <thread>

void work();

void start_work() { std::thread(work).detach(); }
