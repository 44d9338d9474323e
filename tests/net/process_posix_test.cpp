// Two processes: a child process hosts a game and echoes chat; the test
// process joins it, then kills it. The test process must see its host leave,
// take the game over, and survive sending to the dead peer (no SIGPIPE).

#include "net/net_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "net_fixtures.h"

namespace tvx::net {
namespace {

using test::kindsOf;
using K = NetEventKind;

// The child's whole life: host on `port`, answer every chat line, report
// readiness through `ready`; ends by itself after 20 s at the latest.
[[noreturn]] void runChildHost(std::uint16_t port, int ready) {
    NetSession session;
    const char status = session.host("Child", port) ? 'H' : 'F';
    (void)!::write(ready, &status, 1);
    ::close(ready);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (status == 'H' && std::chrono::steady_clock::now() < until) {
        session.poll();
        for (NetEvent e; session.pollEvent(e);) {
            if (e.kind == NetEventKind::Chat) session.sendChat({"Child", "echo: " + e.chatText});
        }
        sleepMilliseconds(1);
    }
    _exit(0);
}

TEST(TwoProcessTest, KilledHostIsTakenOverWithoutSigpipe) {
    std::signal(SIGPIPE, SIG_DFL);  // a send without MSG_NOSIGNAL would end this process
    const std::uint16_t port = test::freePort();
    ASSERT_NE(port, 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        runChildHost(port, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    char status = 0;
    ASSERT_EQ(::read(pipeFds[0], &status, 1), 1);
    ::close(pipeFds[0]);
    ASSERT_EQ(status, 'H') << "the child could not host";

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

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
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
