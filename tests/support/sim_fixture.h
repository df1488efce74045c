#pragma once
// A fresh simulated PC for every test, installed as the machine's backend, on a virtual clock.

#include <gtest/gtest.h>

#include <memory>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace zelta::testing {

class SimTest : public ::testing::Test {
 protected:
  SimTest() : pc_(std::make_unique<sim::SimPc>()), previous_(InstallPlatform(pc_.get())) {}
  ~SimTest() override { InstallPlatform(previous_); }

  sim::SimPc& pc() { return *pc_; }

 private:
  std::unique_ptr<sim::SimPc> pc_;
  Platform* previous_;
};

}  // namespace zelta::testing
