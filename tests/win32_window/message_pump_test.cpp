// The window's message pump in this process, on the system's own clock.

#include <gtest/gtest.h>

#include "win32_message_pump.h"
#include "windows_api.h"

namespace zelta::win32 {
namespace {

constexpr UINT kPing = WM_APP + 1;
int pings = 0;

LRESULT CALLBACK CountPings(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kPing) {
    ++pings;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

double Seconds() {
  LARGE_INTEGER now, frequency;
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

class MessagePumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &CountPings;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ZeltaPumpTest";
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, "ZeltaPumpTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    pings = 0;
  }
  void TearDown() override { DestroyWindow(window); }

  HWND window = nullptr;
  Win32MessagePump pump;
};

TEST_F(MessagePumpTest, WaitHandlesMessagesAndLastsItsTime) {
  PostMessageA(window, kPing, 0, 0);
  PostMessageA(window, kPing, 0, 0);
  const double start = Seconds();
  pump.WaitForMessages(100);
  // The tick count it waits on moves in steps of up to about 16 ms.
  EXPECT_GE(Seconds() - start, 0.080);
  EXPECT_EQ(pings, 2);

  PostMessageA(window, kPing, 0, 0);
  pump.ProcessMessages();
  EXPECT_EQ(pings, 3);
}

TEST_F(MessagePumpTest, QuitIsKeptForTheMainLoopAndTheWaitGoesOn) {
  PostQuitMessage(7);
  const double start = Seconds();
  pump.WaitForMessages(60);
  EXPECT_GE(Seconds() - start, 0.040);
  EXPECT_TRUE(pump.QuitSeen());
  EXPECT_EQ(pump.QuitCode(), 7);
  // Nothing more is taken from the queue once the program is ending.
  PostMessageA(window, kPing, 0, 0);
  pump.ProcessMessages();
  EXPECT_EQ(pings, 0);
}

}  // namespace
}  // namespace zelta::win32
