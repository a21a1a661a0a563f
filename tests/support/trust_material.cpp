/*
 * Reads named trust files from the build directory's trust folder, where the trust_material
 * fixture writes them.
 */
#include "support/trust_material.h"

#include <gtest/gtest.h>

#include "support/process_runner.h"
#include "support/temp_dir.h"

namespace orvex::test {

std::filesystem::path TrustMaterialDir() {
  return BuildDir() / "trust";
}

std::string TrustMaterial(const std::string& name) {
  const std::filesystem::path path = TrustMaterialDir() / name;
  // EXPECT records a failure without returning, so ReadFile is still called on the missing path.
  EXPECT_TRUE(std::filesystem::exists(path))
      << path << " is missing: the trust_material fixture makes it (ctest runs it first)";
  return ReadFile(path);
}

}  // namespace orvex::test
