// TCopyDataPort: blocks of bytes from other threads and processes reach the form's window procedure on the GUI thread.
#include "vclcopydata.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

#include "vclapplication.h"
#include "vclform.h"
#include "vclthread.h"

namespace {

/// A caption no other test process uses at the same time.
std::u16string UniqueCaption(const char* what) {
  std::string text = std::string("copydata test ") + what + " " + std::to_string(getpid());
  return std::u16string(text.begin(), text.end());
}

class CopyDataTest : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    caption = UniqueCaption(testing::UnitTest::GetInstance()->current_test_info()->name());
    form->SetCaption(caption);
    form->WindowProc = [this](TMessage& message) {
      if (message.Msg != vclmsg::CopyData) {
        form->WndProc(message);
        return;
      }
      EXPECT_TRUE(TThread::IsMainThread());
      const auto* copydata = reinterpret_cast<const TCopyData*>(message.LParam);
      numbers.push_back(copydata->dwData);
      blocks.emplace_back(static_cast<const char*>(copydata->lpData), copydata->cbData);
      message.Result = 1000 + static_cast<std::intptr_t>(copydata->cbData);
    };
  }
  void TearDown() override { delete form; }

  /// Runs `send` on another thread while the GUI thread turns its loop; its result.
  bool SendWhilePumping(std::function<bool()> send) {
    std::atomic<int> outcome{-1};
    std::thread sender([&]() { outcome = send() ? 1 : 0; });
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (outcome < 0 && std::chrono::steady_clock::now() < end) Application->ProcessMessages();
    sender.join();
    return outcome == 1;
  }

  TForm* form = nullptr;
  std::u16string caption;
  std::vector<std::uintptr_t> numbers;
  std::vector<std::string> blocks;
};

TEST_F(CopyDataTest, BlockReachesTheWindowProcedureAndItsResultTheSender) {
  ASSERT_TRUE(form->GetCopyDataPort()->IsListening());
  static const char bytes[] = "\xAA\xDE\xB0\x55 packet \0 with a zero";
  const std::string block(bytes, sizeof(bytes) - 1);
  std::intptr_t result = 0;
  ASSERT_TRUE(SendWhilePumping([&]() {
    return TCopyDataPort::Send(caption, 77, block.data(), static_cast<std::uint32_t>(block.size()), &result);
  }));
  EXPECT_EQ(result, 1000 + static_cast<std::intptr_t>(block.size()));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], block);
  EXPECT_EQ(numbers[0], 77u);

  // An empty block arrives as one too, without data.
  ASSERT_TRUE(SendWhilePumping([&]() { return TCopyDataPort::Send(caption, 1, nullptr, 0, &result); }));
  EXPECT_EQ(result, 1000);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_TRUE(blocks[1].empty());
}

TEST_F(CopyDataTest, BlocksOfSeveralSendersAllArrive) {
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; t++) {
    senders.emplace_back([&, t]() {
      for (int i = 0; i < 10; i++) {
        std::string block = std::to_string(t) + ":" + std::to_string(i);
        if (TCopyDataPort::Send(caption, 0, block.data(), static_cast<std::uint32_t>(block.size()))) sent++;
      }
    });
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (blocks.size() < 40 && std::chrono::steady_clock::now() < end) Application->ProcessMessages();
  for (auto& s : senders) s.join();
  EXPECT_EQ(sent, 40);
  EXPECT_EQ(blocks.size(), 40u);
}

TEST_F(CopyDataTest, TheWindowIsFoundByItsCurrentCaptionOnly) {
  std::u16string other = caption + u" renamed";
  form->SetCaption(other);
  EXPECT_FALSE(TCopyDataPort::Send(caption, 0, "x", 1, nullptr, 500));
  EXPECT_TRUE(SendWhilePumping([&]() { return TCopyDataPort::Send(other, 0, "x", 1); }));
  // A second window of the same caption cannot take the name from the first.
  TForm second(nullptr);
  second.SetCaption(other);
  EXPECT_FALSE(second.GetCopyDataPort()->IsListening());
  // Without a caption, and once the window is gone, nobody listens.
  form->SetCaption(u"");
  EXPECT_FALSE(form->GetCopyDataPort()->IsListening());
  EXPECT_FALSE(TCopyDataPort::Send(other, 0, "x", 1, nullptr, 500));
  form->SetCaption(other);
  delete form;
  form = nullptr;
  EXPECT_FALSE(TCopyDataPort::Send(other, 0, "x", 1, nullptr, 500));
  EXPECT_TRUE(blocks.size() == 1u);
}

/// Connects to a window's socket of that name without the sender's checks.
int ConnectRaw(const std::string& name) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address),
              static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/// A request as Send makes it, naming `caption`, with a block of `size` bytes announced.
std::string Request(const std::u16string& caption, std::uint32_t size, const std::string& block) {
  std::string request("NVCD", 4);
  std::uint32_t units = static_cast<std::uint32_t>(caption.size());
  std::uint64_t number = 5;
  request.append(reinterpret_cast<const char*>(&units), 4);
  request.append(reinterpret_cast<const char*>(&number), 8);
  request.append(reinterpret_cast<const char*>(&size), 4);
  request.append(reinterpret_cast<const char*>(caption.data()), caption.size() * 2);
  request.append(block);
  return request;
}

/// Sends `request` on a raw connection and reads what comes back until the window closes it.
std::string Exchange(const std::string& name, const std::string& request) {
  int fd = ConnectRaw(name);
  if (fd < 0) return "no connection";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Nothing more comes from this side: a request cut short ends at once.
  shutdown(fd, SHUT_WR);
  timeval wait = {10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
  std::string answer;
  char chunk[64];
  ssize_t got;
  while ((got = recv(fd, chunk, sizeof(chunk), 0)) > 0) answer.append(chunk, static_cast<size_t>(got));
  close(fd);
  return answer;
}

TEST_F(CopyDataTest, MalformedRequestsAreDroppedWithoutAnAnswer) {
  struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"bad magic", "XXXX" + Request(caption, 1, "x").substr(4)},
      {"another caption", Request(caption + u"?", 1, "x")},
      {"block too large", Request(caption, TCopyDataPort::MaxDataSize + 1, "x")},
      {"sender goes early", Request(caption, 100, "short")},
  };
  for (auto& c : cases) {
    std::string answer;
    ASSERT_TRUE(SendWhilePumping([&]() {
      answer = Exchange(TCopyDataPort::GetSocketName(caption), c.request);
      return true;
    }));
    EXPECT_EQ(answer, "") << c.what;
  }
  EXPECT_TRUE(blocks.empty());
  // The window still answers a sound request afterwards.
  std::string answer;
  SendWhilePumping([&]() {
    answer = Exchange(TCopyDataPort::GetSocketName(caption), Request(caption, 2, "ok"));
    return true;
  });
  EXPECT_EQ(answer.size(), 8u);
  EXPECT_EQ(blocks, std::vector<std::string>{"ok"});
}

TEST_F(CopyDataTest, ProcessesOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
  const std::string request = Request(caption, 2, "ok");
  // The name holds the window owner's user id; the other user's process looks it up by hand.
  const std::string name = TCopyDataPort::GetSocketName(caption);
  pid_t child = fork();
  if (child == 0) {
    // The child speaks as the unprivileged user: no answer may come, and Send must not trust
    // the window either way.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    std::string answer = Exchange(name, request);
    _exit(answer.empty() ? 0 : answer == "no connection" ? 2 : 1);
  }
  ASSERT_GT(child, 0);
  int status = -1;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    Application->ProcessMessages();
    if (waitpid(child, &status, WNOHANG) == child) break;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(blocks.empty());
}

}  // namespace
