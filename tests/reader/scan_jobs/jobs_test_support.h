#pragma once
// What the scan jobs' tests share: a HOME whose Steam registry names the
// active account, beside the temporary data folder of the cache.
#include <fmt/format.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/scoped_env.h"

namespace qm::reader::test {

class SteamHome {
 public:
  // No registry file until an account is set.
  SteamHome() = default;

  void set_active_user(std::optional<std::uint32_t> account) const {
    const auto file = home_.path() / ".steam" / "registry.vdf";
    std::filesystem::create_directories(file.parent_path());
    const std::string user = account ? fmt::format("\"ActiveUser\"\t\t\"{}\"\n", *account) : "";
    std::ofstream(file) << fmt::format(
        "\"Registry\"\n{{\n\t\"HKCU\"\n\t{{\n\t\t\"Software\"\n\t\t{{\n\t\t\t\"Valve\"\n\t\t\t{{\n\t\t\t\t\"Steam\"\n"
        "\t\t\t\t{{\n\t\t\t\t\t\"ActiveProcess\"\n\t\t\t\t\t{{\n\t\t\t\t\t\t\"pid\"\t\t\"4242\"\n\t\t\t\t\t\t{}"
        "\t\t\t\t\t}}\n\t\t\t\t}}\n\t\t\t}}\n\t\t}}\n\t}}\n}}\n",
        user);
  }

 private:
  qm::test::TempDir home_;
  qm::test::ScopedEnv env_{"HOME", home_.path().string()};
};

}  // namespace qm::reader::test
