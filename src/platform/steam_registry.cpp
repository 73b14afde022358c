/*
 * Reads a nested key-value text into a tree and looks up one account number in it. The lexer cuts
 * the text into words and braces, a recursive reader pairs them into nodes, and the lookup walks
 * the tree by key. Parse errors carry the lexer's line number, but the account functions drop
 * them, so a damaged file counts the same as an absent one and the next place is tried.
 */
#include "platform/steam_registry.h"

#include <charconv>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/file_io.h"
#include "util/text.h"

namespace qm::platform {
namespace {

// The file is a few kilobytes; anything this large is not it.
constexpr std::size_t kRegistryFileMax = 16u << 20;
// Sections nested deeper than this are damage, not data.
constexpr std::size_t kVdfDepthMax = 64;

// End is a token, not an error, because only the reader knows from its depth whether the text may
// stop there.
enum class TokenKind { Text, Open, Close, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
};

// Holds a view, not a copy, so the text must outlive the lexer. The position only moves forward
// and the line count follows it, so error() names the line reading has reached.
class VdfLexer {
 public:
  explicit VdfLexer(std::string_view text) : text_(text) {}

  Result<Token> next() {
    skip_space_and_comments();
    if (at_ >= text_.size()) return Token{TokenKind::End, {}};
    const char c = text_[at_];
    if (c == '{') return ++at_, Token{TokenKind::Open, {}};
    if (c == '}') return ++at_, Token{TokenKind::Close, {}};
    if (c == '"') return quoted();
    // Space, braces and quotes are dealt with above, so a bare word has at least one character and
    // each call makes progress.
    return bare();
  }

  std::string error(std::string_view what) const { return fmt::format("line {}: {}", line_, what); }

 private:
  // A comment is skipped up to its newline but not past it, so the next round counts that line. A
  // single slash is left alone and starts a bare word.
  void skip_space_and_comments() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
        ++at_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++at_;
      } else if (c == '/' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
        while (at_ < text_.size() && text_[at_] != '\n') ++at_;
      } else {
        return;
      }
    }
  }

  Result<Token> quoted() {
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return Token{TokenKind::Text, std::move(out)};
      if (c == '\n') ++line_;
      // A backslash that ends the text has nothing to escape and is kept; the loop then stops and
      // the quote is reported as unterminated.
      if (c != '\\' || at_ >= text_.size()) {
        out.push_back(c);
        continue;
      }
      const char escaped = text_[at_++];
      // In C:\Games the pair \G matches no case, so both characters stay; C:\\Games gives the same
      // text.
      switch (escaped) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        default:
          // Windows paths keep their single backslashes.
          out.push_back('\\');
          out.push_back(escaped);
      }
    }
    return std::unexpected(error("unterminated quote"));
  }

  // Bare words know no escapes, and "//" inside one starts no comment: a//b is one word.
  Result<Token> bare() {
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '{' || c == '}' || c == '"') break;
      ++at_;
    }
    return Token{TokenKind::Text, std::string(text_.substr(start, at_ - start))};
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

// Entries up to the closing brace (or the end of the text at the top).
Result<void> vdf_entries(VdfLexer& lexer, VdfNode& into, std::size_t depth) {
  // Bounds the recursion, so deep nesting ends in an error before it can exhaust the stack. The
  // top level is depth 0: 64 nested sections pass, the 65th fails.
  if (depth > kVdfDepthMax) return std::unexpected(lexer.error("sections nested too deep"));
  for (;;) {
    Token key = TRY(lexer.next());
    if (key.kind == TokenKind::End) {
      if (depth == 0) return {};
      return std::unexpected(lexer.error("missing closing brace"));
    }
    if (key.kind == TokenKind::Close) {
      if (depth > 0) return {};
      return std::unexpected(lexer.error("unexpected closing brace"));
    }
    if (key.kind == TokenKind::Open) return std::unexpected(lexer.error("section without a key"));
    Token value = TRY(lexer.next());
    VdfNode node;
    node.key = std::move(key.text);
    if (value.kind == TokenKind::Text) {
      node.value = std::move(value.text);
    } else if (value.kind == TokenKind::Open) {
      node.section = true;
      // The inner call consumes the section's closing brace, so this loop goes on with the next
      // key.
      TRY(vdf_entries(lexer, node, depth + 1));
    } else {
      return std::unexpected(lexer.error(fmt::format("key \"{}\" has no value", node.key)));
    }
    // Repeated keys are not merged; they stay in file order, which vdf_find relies on to return
    // the first.
    into.children.push_back(std::move(node));
  }
}

// The whole text must be digits. from_chars stops at the first other character, so "12a" is
// refused because the end is not reached, "-1" because no digit comes first, and 4294967296
// because it overflows.
std::optional<std::uint32_t> account_number(std::string_view text) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace

Result<VdfNode> vdf_parse(std::string_view text) {
  VdfLexer lexer(text);
  VdfNode root;
  root.section = true;
  TRY(vdf_entries(lexer, root, 0));
  return root;
}

// The result points into the given tree and is valid only while that tree is neither changed nor
// destroyed. An empty path gives the root itself.
const VdfNode* vdf_find(const VdfNode& root, std::span<const std::string_view> path) {
  const VdfNode* at = &root;
  for (std::string_view key : path) {
    const VdfNode* found = nullptr;
    for (const VdfNode& child : at->children) {
      if (iequals_ascii(child.key, key)) {
        // The first match is final: when two sections share a key and just the second holds the
        // rest of the path, nothing is found.
        found = &child;
        break;
      }
    }
    if (!found) return nullptr;
    at = found;
  }
  return at;
}

std::vector<std::filesystem::path> steam_registry_paths() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  const std::filesystem::path root(home);
  return {root / ".steam" / "registry.vdf", root / ".steam" / "steam" / "registry.vdf",
          root / ".var" / "app" / "com.valvesoftware.Steam" / ".steam" / "registry.vdf"};
}

std::optional<std::uint32_t> steam_active_user_in(const std::filesystem::path& file) {
  auto text = read_file_bounded(file, {.max_bytes = kRegistryFileMax, .regular_only = true});
  if (!text) return std::nullopt;
  auto root = vdf_parse(*text);
  if (!root) return std::nullopt;
  static constexpr std::string_view kPath[] = {"Registry", "HKCU", "Software", "Valve", "Steam", "ActiveProcess",
                                               "ActiveUser"};
  const VdfNode* value = vdf_find(*root, kPath);
  if (!value || value->section) return std::nullopt;
  return account_number(trim(value->value));
}

std::optional<std::uint32_t> steam_active_user() {
  // A file that parses but names account 0 does not end the search; the next one is still tried.
  for (const auto& file : steam_registry_paths()) {
    if (auto account = steam_active_user_in(file)) return account;
  }
  return std::nullopt;
}

}  // namespace qm::platform
