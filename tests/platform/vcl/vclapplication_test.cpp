// TApplication and TThread: forms, the message loop, idle calls and calls queued from threads.
#include "vclapplication.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport.h"
#include "vclform.h"
#include "vclpanel.h"
#include "vclthread.h"
#include "w32text.h"

namespace {

// Counts OnCreate calls, so the tests can tell that creating a form runs its OnCreate exactly
// once.
class RecordingForm : public TForm {
 public:
  explicit RecordingForm(TComponent* owner) : TForm(owner) {
    OnCreate = [this](TObject*) { created++; };
  }
  int created = 0;
};

// CreateForm fills a null pointer of the form's own type with a new form owned by Application, and
// only the first form created becomes the main form.
TEST(ApplicationTest, FirstFormCreatedIsTheMainForm) {
  Application->Initialize();
  RecordingForm* first = nullptr;
  RecordingForm* second = nullptr;
  Application->CreateForm(first);
  Application->CreateForm(second);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->created, 1);
  EXPECT_EQ(second->created, 1);
  EXPECT_EQ(first->GetOwner(), Application);
  EXPECT_EQ(Application->GetMainForm(), first);
  // Deleting the main form leaves Application with none, even though the second form still exists;
  // the second is not made the main form in its place.
  delete first;
  EXPECT_EQ(Application->GetMainForm(), nullptr);
  delete second;
}

TEST(ApplicationTest, RunShowsTheMainFormAndEndsWhenItCloses) {
  Application->Initialize();
  RecordingForm* form = nullptr;
  Application->CreateForm(form);
  bool shown = false;
  int closes = 0;
  form->OnClose = [&](TObject*, TCloseAction&) { closes++; };
  // The queued call runs only once Run's loop is going, so it sees the main form as Run shows it,
  // then closes it to end the loop.
  TThread::Queue(nullptr, [&]() {
    shown = form->GetVisible();
    form->Close();
  });
  // Run returns only after the main form has closed; the test expects that to end with Application
  // marked terminated.
  Application->Run();
  EXPECT_TRUE(shown);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(Application->GetTerminated());
  EXPECT_FALSE(form->GetVisible());
  delete form;
}

TEST(ApplicationTest, MinimizeMinimisesTheMainForm) {
  Application->Initialize();
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->Show();
  Application->Minimize();
  EXPECT_EQ(form->GetWindowState(), wsMinimized);
  Application->Restore();
  EXPECT_EQ(form->GetWindowState(), wsNormal);
  delete form;
}

TEST(ApplicationTest, ExeNameIsThisProgram) {
  UnicodeString name = Application->GetExeName();
  std::u16string tail = u"/platform_vcl_vclapplication_test";
  ASSERT_GE(name.size(), tail.size());
  EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
}

TEST(ApplicationTest, ExeNameKeepsAFolderNamedInLatin1) {
  // Run again from a copy in a folder whose name is no UTF-8, the program finds its own path:
  // the name turned back into host bytes is the copy's path.
  if (const char* expected = std::getenv("NORVANE_EXPECTED_EXE")) {
    const UnicodeString name = Application->GetExeName();
    std::string host;
    ASSERT_TRUE(w32::HostPathText(name.data(), name.size(), &host));
    EXPECT_EQ(host, expected);
    return;
  }
  // The first run copies this test program into a folder whose name is not valid UTF-8 on its own,
  // then runs the copy with only this test selected.
  testsupport::TempDir dir;
  const std::string folder = dir.File("caf\xE9");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string copy = folder + "/platform_vcl_vclapplication_test";
  std::filesystem::copy_file("/proc/self/exe", copy);
  // The child sets the expected path and replaces itself with the copy; _exit(127) is reached only
  // if execl fails, so the parent then sees a nonzero status.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("NORVANE_EXPECTED_EXE", copy.c_str(), 1);
    execl(copy.c_str(), copy.c_str(), "--gtest_filter=ApplicationTest.ExeNameKeepsAFolderNamedInLatin1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // The parent passes only when the child exited normally with status 0, which means the child's
  // own comparison of the path held.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// LC_ALL names a locale that writes a decimal comma, and it stays set for the rest of the process;
// after Initialize, printf and scanf are still expected to use a point.
TEST(ApplicationTest, NumbersKeepTheDecimalPoint) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  Application->Initialize();
  char text[16];
  std::snprintf(text, sizeof(text), "%.1f", 1.5);
  EXPECT_STREQ(text, "1.5");
  double value = 0;
  EXPECT_EQ(std::sscanf("2.25", "%lf", &value), 1);
  EXPECT_DOUBLE_EQ(value, 2.25);
}

// A plain QEventLoop is enough to drive OnIdle, and each 20 ms timer ends one loop; once the
// handler is cleared, the second loop must make no calls.
TEST(ApplicationTest, IdleHandlerRunsWhenTheLoopWaitsAndStopsWhenCleared) {
  Application->Initialize();
  int calls = 0;
  Application->OnIdle = [&](TObject*, bool& done) {
    calls++;
    done = true;
  };
  QEventLoop loop;
  QTimer::singleShot(20, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_GT(calls, 0);
  Application->OnIdle = nullptr;
  int before = calls;
  QTimer::singleShot(20, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(calls, before);
}

TEST(ApplicationTest, ShowExceptionWritesTheMessage) {
  Application->Initialize();
  testing::internal::CaptureStderr();
  Application->ShowException(Exception(u"Access violation"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Access violation"), std::string::npos);
}

// Two hundred calls are queued from a worker thread, and each one records its index and whether it
// ran on the main thread. They run only when the main thread processes messages, which WaitFor
// polls here.
TEST(ThreadTest, CallsQueuedFromOtherThreadsRunOnTheGuiThreadInOrder) {
  Application->Initialize();
  EXPECT_TRUE(TThread::IsMainThread());
  std::vector<int> order;
  std::vector<bool> onmain;
  std::thread producer([&]() {
    EXPECT_FALSE(TThread::IsMainThread());
    for (int i = 0; i < 200; i++)
      TThread::Queue(nullptr, [&, i]() {
        order.push_back(i);
        onmain.push_back(TThread::IsMainThread());
      });
  });
  // The worker is joined first, so all 200 calls are already queued before the main thread
  // processes any of them.
  producer.join();
  EXPECT_TRUE(testsupport::WaitFor([&]() {
    Application->ProcessMessages();
    return order.size() == 200;
  }));
  for (int i = 0; i < 200; i++) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(std::count(onmain.begin(), onmain.end(), true), 200);
}

// A call queued with a control is tied to that control, and deleting the control before messages
// are processed drops the call. Queue still reports it as accepted.
TEST(ThreadTest, CallQueuedForADeletedControlIsDropped) {
  Application->Initialize();
  auto* panel = new TPanel(nullptr);
  bool ran = false;
  EXPECT_TRUE(TThread::Queue(panel, [&]() { ran = true; }));
  delete panel;
  Application->ProcessMessages();
  EXPECT_FALSE(ran);
}

}  // namespace
