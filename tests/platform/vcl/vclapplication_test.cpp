// TApplication and TThread: forms, the message loop, idle calls and calls queued from threads.
#include "vclapplication.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <thread>
#include <vector>

#include "testsupport.h"
#include "vclform.h"
#include "vclpanel.h"
#include "vclthread.h"

namespace {

class RecordingForm : public TForm {
 public:
  explicit RecordingForm(TComponent* owner) : TForm(owner) {
    OnCreate = [this](TObject*) { created++; };
  }
  int created = 0;
};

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
  TThread::Queue(nullptr, [&]() {
    shown = form->GetVisible();
    form->Close();
  });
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
  producer.join();
  EXPECT_TRUE(testsupport::WaitFor([&]() {
    Application->ProcessMessages();
    return order.size() == 200;
  }));
  for (int i = 0; i < 200; i++) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_EQ(std::count(onmain.begin(), onmain.end(), true), 200);
}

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
