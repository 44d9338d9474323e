// Two processes: a child process (this test program again, running only the
// disabled host case below) hosts a game and echoes chat; the test process
// joins it, then ends it with TerminateProcess. The test process must see its
// host leave, take the game over, and keep sending to the dead peer safely.

#include "net/net_session.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "net_fixtures.h"

namespace tvx::net {
namespace {

using test::kindsOf;
using K = NetEventKind;

constexpr const char* kPortVariable = "TVX_TEST_CHILD_HOST_PORT";
constexpr const wchar_t* kPortVariableW = L"TVX_TEST_CHILD_HOST_PORT";

// The child's whole life: host on the port it was given, answer every chat
// line, report "HOSTING" or "FAILED" on a line of its own; ends by itself
// after 20 s at the latest.
TEST(TwoProcessTest, DISABLED_ChildHost) {
    const char* port = std::getenv(kPortVariable);
    if (port == nullptr) GTEST_SKIP() << "runs only as the child of KilledHostIsTakenOver";
    NetSession session;
    const bool hosting = session.host("Child", static_cast<std::uint16_t>(std::atoi(port)));
    std::printf("\n%s\n", hosting ? "HOSTING" : "FAILED");
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hosting && std::chrono::steady_clock::now() < until) {
        session.poll();
        for (NetEvent e; session.pollEvent(e);) {
            if (e.kind == NetEventKind::Chat) session.sendChat({"Child", "echo: " + e.chatText});
        }
        sleepMilliseconds(1);
    }
}

// The child host, its standard output on a pipe to this process.
struct ChildHost {
    PROCESS_INFORMATION process{};
    HANDLE output = nullptr;

    explicit ChildHost(std::uint16_t port) {
        wchar_t self[MAX_PATH];
        ::GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) +
                            L"\" --gtest_filter=TwoProcessTest.DISABLED_ChildHost --gtest_also_run_disabled_tests";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write = nullptr;
        if (!::CreatePipe(&output, &write, &inherit, 0)) return;
        ::SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = write;
        startup.hStdError = write;
        ::SetEnvironmentVariableW(kPortVariableW, std::to_wstring(port).c_str());
        if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
            process = {};
        }
        ::SetEnvironmentVariableW(kPortVariableW, nullptr);
        ::CloseHandle(write);
    }
    ~ChildHost() {
        if (process.hProcess != nullptr) {
            ::TerminateProcess(process.hProcess, 1);
            ::CloseHandle(process.hProcess);
            ::CloseHandle(process.hThread);
        }
        if (output != nullptr) ::CloseHandle(output);
    }

    // The child's first "HOSTING" or "FAILED" line; empty when its output
    // ends first.
    std::string status() {
        std::string text;
        char buffer[256];
        DWORD got = 0;
        while (::ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            text.append(buffer, got);
            for (const char* word : {"HOSTING", "FAILED"}) {
                if (text.find(std::string("\n") + word) != std::string::npos) return word;
            }
        }
        return {};
    }
};

TEST(TwoProcessTest, KilledHostIsTakenOver) {
    const std::uint16_t port = test::freePort();
    ASSERT_NE(port, 0);
    ChildHost child(port);
    ASSERT_NE(child.process.hProcess, nullptr) << "the child could not start";
    ASSERT_EQ(child.status(), "HOSTING") << "the child could not host";

    NetSession me;
    ASSERT_TRUE(me.connect("127.0.0.1", port, "Parent"));
    ASSERT_TRUE(test::pumpUntil({&me}, [&] { return me.isConnected(); }));
    EXPECT_EQ(me.gameName, "Child's Game");
    test::drain(me);
    me.sendChat({"Parent", "ping"});
    const auto echo = test::nextEvents({&me}, me);
    ASSERT_EQ(kindsOf(echo), std::vector<K>{K::Chat});
    EXPECT_EQ(echo[0].chatText, "echo: ping");
    EXPECT_EQ(echo[0].text, "Child");

    ASSERT_TRUE(::TerminateProcess(child.process.hProcess, 9));
    ASSERT_EQ(::WaitForSingleObject(child.process.hProcess, 10000), WAIT_OBJECT_0);
    // The first send may still go out; the one after it meets a reset.
    for (int i = 0; i < 3 && me.isConnected(); ++i) {
        me.sendChat({"Parent", "anyone?"});
        sleepMilliseconds(20);
    }
    const auto events = test::nextEvents({&me}, me, 2);
    EXPECT_EQ(kindsOf(events), (std::vector<K>{K::PeerLeft, K::Hosting}));
    EXPECT_EQ(me.role, NetRole::Host);
    EXPECT_EQ(me.port, port);
    EXPECT_EQ(me.gameName, "Parent's Game");
}

}  // namespace
}  // namespace tvx::net
