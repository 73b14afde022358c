#include "util/worker_pool.h"

#include <algorithm>
#include <thread>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "util/thread.h"

namespace qm {
namespace {

std::size_t threads_wanted() { return std::max(2u, std::thread::hardware_concurrency()); }

boost::asio::thread_pool& pool() {
  static boost::asio::thread_pool instance(threads_wanted());
  return instance;
}

}  // namespace

std::size_t pool_threads() { return threads_wanted(); }

void pool_post(std::function<void()> task) {
  boost::asio::post(pool(), [task = std::move(task)] { run_catching_panic(task); });
}

}  // namespace qm
