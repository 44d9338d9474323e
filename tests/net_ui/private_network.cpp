/*
 * Moves the test process into its own network namespace through a global gtest environment, which
 * is set up before the first test runs.
 */
#include "private_network.h"

#include <gtest/gtest.h>

#include "own_network.h"

namespace tvx::net_ui::test {

namespace {

bool privateNetwork = false;

class PrivateNetwork : public ::testing::Environment {
public:
    void SetUp() override { privateNetwork = enterOwnNetwork(); }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PrivateNetwork);

}  // namespace

bool inPrivateNetwork() { return privateNetwork; }

}  // namespace tvx::net_ui::test
