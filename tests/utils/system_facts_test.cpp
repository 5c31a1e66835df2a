// The process and system facts of a feedback record, read from the running test itself.
#include "utils/system_facts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace brilvane {
namespace {

TEST(SystemFacts, DescribeThisProcess) {
  // The extra thread sleeps for 200 ms, so it should still be running while the facts are read,
  // which makes the expected count at least 2: this thread and the sleeper. The join has to come
  // before the end of the test, since destroying a joinable std::thread terminates the program.
  std::thread extra([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  const SystemFacts facts = read_system_facts();
  extra.join();
  EXPECT_EQ(facts.pid, static_cast<long>(::getpid()));
  EXPECT_TRUE(std::filesystem::exists(facts.executable)) << facts.executable;
  EXPECT_GE(facts.thread_count, 2);
  EXPECT_EQ(facts.os_system, "Linux");
  EXPECT_FALSE(facts.os_release.empty());
  EXPECT_FALSE(facts.os_machine.empty());
  // ASSERT stops here on an empty optional, which the next line would dereference.
  ASSERT_TRUE(facts.cpu_logical_count);
  EXPECT_GE(*facts.cpu_logical_count, 1);
  EXPECT_FALSE(facts.locale_name.empty());
  EXPECT_FALSE(facts.preferred_encoding.empty());
  EXPECT_EQ(facts.filesystem_encoding, "utf-8");
  EXPECT_NE(facts.runtime_version.find("C++20"), std::string::npos) << facts.runtime_version;
  EXPECT_FALSE(facts.runtime_impl.empty());
}

}  // namespace
}  // namespace brilvane
