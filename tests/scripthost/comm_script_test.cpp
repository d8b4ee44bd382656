// "Comm": byte buffers and their misuse; waits on a pseudo-terminal that end by the stop
// character, by the buffer's capacity, by the time-out, and at once when the bytes are already
// there; what a script sends arrives on the other side.
#include "scripthost/comm_script_class.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "../tasks/task_fixture.h"
#include "comm/comm_port_manager.h"
#include "scripthost/script_host_system.h"

namespace tolvek {
namespace {

class CommScriptTest : public TaskFixture {
protected:
  void SetUp() override {
    TaskFixture::SetUp();
    system.SetCommPortManager(&ports);
    storage_->AnnounceScriptClass("Comm", std::make_shared<TCommScriptClass>(system));
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ::setenv("TOLVEK_PORT_COM5", ::ptsname(master), 1);
  }
  void TearDown() override {
    ::unsetenv("TOLVEK_PORT_COM5");
    ::close(master);
    TaskFixture::TearDown();
  }

  void Send(const std::string& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::string Receive(size_t count) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
      char buffer[64];
      const ssize_t n = ::read(master, buffer, std::min(sizeof buffer, count - bytes.size()));
      if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
  }

  // Runs `script` (c is an open Comm object on COM5, b a 10-byte buffer) as a task; once it
  // waits, `whileWaiting` runs. The stack it leaves, or its error.
  template <class WhileWaiting>
  std::string RunOnPort(const std::string& script, WhileWaiting&& whileWaiting) {
    auto task = Task("Create:Comm /c exch def 'COM5' 115200 c.Open 10 c.CreateBuffer /b exch def " + script);
    task->Start();
    if (!RunUntil([&] { return task->GetContext()->GetState() == csWait || !task->IsBusy(); }))
      return "<no wait>";
    whileWaiting();
    Finish(*task);
    if (!task->GetErrorText().empty()) return "error: " + task->GetErrorText();
    return StackText(*task->GetContext());
  }

  TCommPortManager ports;
  TScriptHostSystem system;
  int master = -1;
};

TEST_F(CommScriptTest, BuffersHoldWhatScriptsPutInThem) {
  const struct {
    const char* what;
    const char* script;
    const char* result;
  } cases[] = {
      {"set, add, get, count", "5 c.CreateBuffer /b exch def b 'ab' c.SetBuffer b 'cd' c.AddToBuffer b c.GetBuffer b c.BufferCount",
       "'abcd' 4"},
      {"copy from 3, at most 10, not beyond the used part", "b 'abcde' c.SetBuffer b 3 10 c.CopyBuffer", "'cde'"},
      {"copy from 0 or below starts at 1; a negative count copies nothing",
       "b 'abcde' c.SetBuffer b 0 2 c.CopyBuffer b -5 1 c.CopyBuffer b 2 -1 c.CopyBuffer", "'ab' 'a' ''"},
      {"resizing below the used part cuts it", "b 'abcde' c.SetBuffer b 3 c.ResizeBuffer b c.GetBuffer b c.BufferCount",
       "'abc' 3"},
      {"clearing", "b 'ab' c.SetBuffer b c.ClearBuffer b c.BufferCount", "0"},
      {"an overrun changes nothing", "b 'abcd' c.SetBuffer [B b 'xyz' c.AddToBuffer ] [B pop ] tryexcept b c.GetBuffer",
       "'abcd'"},
      {"the overrun's text", "b 'abcdefg' c.SetBuffer", "error: TStrBuf.Add: buffer overrun"},
      {"a negative capacity", "-1 c.CreateBuffer", "error: TStrBuf: invalid capacity"},
      {"a capacity above 16 MiB", "16777217 c.CreateBuffer", "error: TStrBuf: invalid capacity"},
      {"resizing to a wrong capacity", "b -3 c.ResizeBuffer", "error: TStrBuf: invalid capacity"},
      {"a buffer index beyond the list", "1 c.GetBuffer", "error: TCommScriptObject.BufferAt: index (1) out of bounds (1)"},
      {"the character-set wait", "c.WaitForCharSet", "error: not yet implemented"},
      {"an empty stop string", "b 100 '' c.WaitForChar", "error: WaitForChar: empty stop string"},
      {"not expired before any wait", "c.GetExpired", "#0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RunContext(std::string("Create:Comm /c exch def 6 c.CreateBuffer /b exch def ") + c.script), c.result)
        << c.what;
}

TEST_F(CommScriptTest, WaitsEndByStopCharacterCapacityTimeOutOrAtOnce) {
  EXPECT_EQ(RunOnPort("b 5000 13 chr c.WaitForChar b c.GetBuffer c.GetExpired", [&] { Send("AB\rC"); }),
            "'AB' #0");
  EXPECT_EQ(RunOnPort("b 5000 13 chr c.WaitForChar b c.BufferCount c.GetExpired", [&] { Send("0123456789XY"); }),
            "10 #0");
  EXPECT_EQ(RunOnPort("b 100 13 chr c.WaitForChar b c.BufferCount c.GetExpired", [] {}), "0 #1");
  EXPECT_EQ(RunOnPort("b 5000 4 c.WaitForCount b c.GetBuffer c.GetExpired", [&] { Send("wxyz!"); }), "'wxyz' #0");
  // Without a buffer the bytes are dropped and a count cannot end the wait.
  EXPECT_EQ(RunOnPort("-1 100 2 c.WaitForCount c.GetExpired", [&] { Send("ab"); }), "#1");
  // A buffer without room ends the wait as it starts: a completion, not a time-out.
  EXPECT_EQ(RunOnPort("0 c.CreateBuffer 5000 3 c.WaitForCount c.GetExpired", [] {}), "#0");
}

TEST_F(CommScriptTest, BytesAlreadyThereEndTheWaitAsACompletion) {
  // The byte arrives before the wait starts; the receive takes it at once.
  EXPECT_EQ(RunOnPort("c.GetExpired 300 wait b 5000 1 c.WaitForCount b c.GetBuffer c.GetExpired",
                      [&] { Send("Q"); }),
            "#0 'Q' #0");
}

TEST_F(CommScriptTest, ScriptsSendBuffersAndStringsAndOpenOnce) {
  EXPECT_EQ(RunOnPort("b 'hello' c.SetBuffer b c.SendBuffer ' world' c.SendString 100 wait", [] {}), "");
  EXPECT_EQ(Receive(11), "hello world");
  EXPECT_EQ(RunOnPort("[B 'COM5' 9600 c.Open ] [B /Msg get ] tryexcept c.Close c.Close", [] {}),
            "'port is already open'");
}

}  // namespace
}  // namespace tolvek
