/*
 * Runs a command body on its own pthread and reduces each way it can end to an int exit code.
 * run_on_thread hands a ThreadJob to thread_main, which stores what run_guarded returns in the
 * job, and the caller reads that code only after the join. exit_now reaches the same path by
 * throwing, so it belongs inside such a body.
 */
#include "src/main_dispatch/entry.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "base/src/thread_name.hpp"

namespace olvet::main_dispatch::entry {

namespace {

struct ThreadJob {
  std::string name;
  std::function<int()> body;
  int code = kFatalExitCode;
};

// The one place an escaping exception becomes a report and 101: an exception leaving a
// thread body would call std::terminate, which ends the process with 134.
int run_guarded(const std::function<int()>& body) {
  try {
    return body();
  } catch (const ExitRequest& request) {
    // ExitRequest does not derive from std::exception, so without this clause it would fall to the
    // catch-all, and a chosen code such as 2 would come back as 101.
    return request.code;
  } catch (const std::exception& e) {
    print_err(std::string("Error: fatal error in the olvet command line: ") + e.what() + "\n");
  } catch (...) {
    print_err("Error: fatal error in the olvet command line: unknown exception\n");
  }
  return kFatalExitCode;
}

void* thread_main(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  base::thread_name::name_current(job->name);
  job->code = run_guarded(job->body);
  return nullptr;
}

void write_all(std::FILE* stream, std::string_view text) {
  if (!text.empty()) (void)std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

void exit_now(int code) { throw ExitRequest{code}; }

int run_on_thread(std::string name, std::size_t stack_bytes, std::function<int()> body) {
  auto job = std::make_unique<ThreadJob>(ThreadJob{std::move(name), std::move(body)});
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, &thread_main, job.get());
    pthread_attr_destroy(&attr);
    if (rc == 0) {
      // The new thread holds a raw pointer to the job, so the join must come before the job is
      // read or freed.
      pthread_join(thread, nullptr);
      return job->code;
    }
  }
  print_err(std::string("failed to start olvet CLI thread: ") + std::strerror(rc) + "\n");
  return kFatalExitCode;
}

void end_process(int code) {
  // _exit does not flush stdio buffers, so text still held there would be lost without these
  // calls.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

void print_out(std::string_view text) { write_all(stdout, text); }
void print_err(std::string_view text) { write_all(stderr, text); }

}  // namespace olvet::main_dispatch::entry
