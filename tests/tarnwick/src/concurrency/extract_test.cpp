#include "tarnwick/src/concurrency/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

namespace cx = tarnwick::concurrency::extract;

std::vector<std::string> primitives(const char* path, const std::string& text) {
  std::vector<std::string> out;
  for (const auto& s : cx::extract_concurrency_primitives(path, text)) out.push_back(s.primitive);
  return out;
}

TEST(Concurrency, PrimitivesPerLanguage) {
  using P = std::vector<std::string>;
  struct Case {
    const char* path;
    const char* text;
    P expected;
  } cases[] = {
      {"a.rs", "async fn f() { let h = tokio::spawn(async move { rx.recv().await }); m.lock().await; }",
       {"shared.async_function", "rust.tokio_spawn", "rust.await", "rust.await_lock", "rust.lock"}},
      {"b.rs", "fn f() { v.push(tokio::spawn(f())); }", {"rust.tokio_spawn", "rust.tokio_spawn"}},
      {"a.go", "package p\nfunc f() { ch := make(chan int)\n mu.Unlock()\n wg.Add(1)\n s.wg.Done()\n go g()\n ch <- 1\n}\n",
       {"go.channel_make", "go.channel", "go.waitgroup", "go.go_statement", "go.channel"}},
      {"a.cpp", "std::unique_lock<std::mutex> l(m);\nstd::atomic<std::thread::id> t;\n",
       {"cpp.lock_guard", "cpp.thread"}},
      {"a.py", "async def f():\n  lock.acquire()\n  await asyncio.sleep(1)\n",
       {"shared.async_function", "python.lock_acquire", "python.await"}},
      {"a.ts", "async function f() { await g(); setTimeout(h, 1); new Worker('w'); }",
       {"typescript.async_function", "typescript.await", "typescript.task_spawn", "typescript.worker"}},
      {"a.swift", "actor A {}\nfunc f() async { await g()\n Task { }\n}\n",
       {"shared.async_function", "swift.actor", "swift.await", "swift.task"}},
      {"a.java", "class A {}", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(primitives(c.path, c.text), c.expected) << c.path;
  EXPECT_TRUE(tarnwick::concurrency::languages::go_is_waitgroup_call("group.Wait()"));
  EXPECT_FALSE(tarnwick::concurrency::languages::go_is_waitgroup_call(".Wait()"));
}

TEST(Concurrency, EnclosingFunction) {
  const auto sites = cx::extract_concurrency_primitives("a.py", "lock.acquire()\ndef f():\n  lock.acquire()\n");
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_FALSE(sites[0].function.has_value());
  EXPECT_EQ(sites[1].function, std::optional<std::string>("f"));
}

}  // namespace
