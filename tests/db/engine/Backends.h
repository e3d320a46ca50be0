// The backends the engine's contract tests run over: a backend added to AllBackends inherits
// every test of the suites instantiated with QORV_ALL_BACKENDS.
#pragma once

#include "db/engine/Table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace enginetest {

inline std::vector<const engine::Backend*> AllBackends() {
  return {&engine::EmbeddedBackend()};
}

inline std::string BackendName(const ::testing::TestParamInfo<const engine::Backend*>& info) {
  return info.param->Name();
}

// A test over one backend; B() is the backend under test.
class BackendTest : public ::testing::TestWithParam<const engine::Backend*> {
protected:
  const engine::Backend& B() const { return *GetParam(); }
};

} // namespace enginetest

#define QORV_ALL_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(enginetest::AllBackends()), enginetest::BackendName)
