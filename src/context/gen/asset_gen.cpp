// Build step: turns the interface's build folder into the program's asset
// table. Every file becomes its own Brotli stream in one blob (linked in
// with .incbin), a perfect-hash slot table finds it by URL path, and the
// SHA-256 of each served script becomes a policy hash source.
//   qm_asset_gen <dist-folder> <blob-out> <source-out>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "context/phf.h"

namespace fs = std::filesystem;
using qm::context::phf_build;

namespace {

struct File {
  std::string key;
  std::string bytes;
  std::string compressed;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}


BrotliEncoderMode mode_for(std::string_view key) {
  if (key.ends_with(".woff") || key.ends_with(".woff2")) return BROTLI_MODE_FONT;
  for (auto ext : {".html", ".js", ".css", ".svg", ".txt", ".json"})
    if (key.ends_with(ext)) return BROTLI_MODE_TEXT;
  return BROTLI_MODE_GENERIC;
}

std::string compress(const File& file) {
  std::size_t size = BrotliEncoderMaxCompressedSize(file.bytes.size());
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode_for(file.key), file.bytes.size(),
                             reinterpret_cast<const uint8_t*>(file.bytes.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli failed on " + file.key);
  }
  out.resize(size);
  return out;
}

std::string csp_hash(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return fmt::format("'sha256-{}'", b64);
}

// The hashes of a page's inline scripts (script elements without src).
std::vector<std::string> inline_script_hashes(const std::string& html) {
  std::vector<std::string> out;
  for (std::size_t at = html.find("<script"); at != std::string::npos; at = html.find("<script", at + 1)) {
    std::size_t tag_end = html.find('>', at);
    if (tag_end == std::string::npos) break;
    std::string_view tag(html.data() + at, tag_end - at);
    std::size_t close = html.find("</script>", tag_end);
    if (close == std::string::npos) break;
    if (tag.find(" src=") == std::string_view::npos) out.push_back(csp_hash(html.substr(tag_end + 1, close - tag_end - 1)));
  }
  return out;
}

std::string literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f || c == '?') {
      out += fmt::format("\\{:03o}", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void write_if_changed(const fs::path& path, const std::string& content) {
  if (fs::exists(path) && read_file(path) == content) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

int run(const fs::path& dist, const fs::path& blob_out, const fs::path& source_out) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to start");
  std::vector<File> files;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    files.push_back({key, read_file(entry.path()), {}});
  }
  if (files.empty()) throw std::runtime_error("no files under " + dist.string());
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  std::atomic<std::size_t> next{0};
  std::vector<std::jthread> workers;
  unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; ++i) {
    workers.emplace_back([&] {
      for (std::size_t k; (k = next.fetch_add(1)) < files.size();) files[k].compressed = compress(files[k]);
    });
  }
  workers.clear();

  // Scripts the pages load go last: the worker's hash, then the bundle's.
  std::vector<std::string> loaded_by_pages, others;
  std::vector<std::pair<std::string, std::vector<std::string>>> pages;
  for (const auto& f : files) {
    if (!f.key.ends_with(".html")) continue;
    pages.emplace_back(f.key, inline_script_hashes(f.bytes));
    for (const auto& s : files)
      if (s.key.ends_with(".js") && f.bytes.find("src=\"" + s.key + "\"") != std::string::npos)
        loaded_by_pages.push_back(s.key);
  }
  std::vector<std::string> global_hashes;
  for (const auto& f : files)
    if (f.key.ends_with(".js") && std::find(loaded_by_pages.begin(), loaded_by_pages.end(), f.key) == loaded_by_pages.end())
      global_hashes.push_back(csp_hash(f.bytes));
  for (const auto& f : files)
    if (std::find(loaded_by_pages.begin(), loaded_by_pages.end(), f.key) != loaded_by_pages.end())
      global_hashes.push_back(csp_hash(f.bytes));

  std::vector<std::string_view> keys;
  for (const auto& f : files) keys.push_back(f.key);
  auto layout = phf_build(keys);
  if (!layout) throw std::runtime_error(layout.error());

  std::string blob;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t plain = 0;
  for (const auto& f : files) {
    spans.emplace_back(blob.size(), f.compressed.size());
    blob += f.compressed;
    plain += f.bytes.size();
  }
  write_if_changed(blob_out, blob);

  std::string src;
  src += "// Generated by qm_asset_gen from the interface's build folder. Do not edit.\n";
  src += "#include \"context/asset_store.h\"\n\n";
  src += "extern \"C\" const unsigned char qm_embedded_assets_blob[];\n\n";
  src += "namespace qm::context {\nnamespace {\n\n";
  src += fmt::format("// {} files, {} bytes plain, {} bytes compressed.\n", files.size(), plain, blob.size());
  src += "constexpr AssetSlot kSlots[] = {\n";
  for (auto index : layout->slot_to_key)
    src += fmt::format("    {{{}, {}u, {}u}},\n", literal(files[index].key), spans[index].first, spans[index].second);
  src += "};\n\nconstexpr PhfDisplacement kDisplacements[] = {\n";
  for (const auto& d : layout->displacements) src += fmt::format("    {{{}u, {}u}},\n", d.d1, d.d2);
  src += "};\n\n";
  if (global_hashes.empty()) {
    src += "constexpr std::span<const std::string_view> kGlobalScriptHashes{};\n\n";
  } else {
    src += "constexpr std::string_view kGlobalScriptHashes[] = {\n";
    for (const auto& h : global_hashes) src += fmt::format("    {},\n", literal(h));
    src += "};\n\n";
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].second.empty()) continue;
    src += fmt::format("constexpr std::string_view kPageHashes{}[] = {{\n", i);
    for (const auto& h : pages[i].second) src += fmt::format("    {},\n", literal(h));
    src += "};\n";
  }
  if (pages.empty()) {
    src += "const std::span<const PageScriptHashes> kPages{};\n";
  } else {
    src += "const PageScriptHashes kPages[] = {\n";
    for (std::size_t i = 0; i < pages.size(); ++i)
      src += pages[i].second.empty() ? fmt::format("    {{{}, {{}}}},\n", literal(pages[i].first))
                                     : fmt::format("    {{{}, kPageHashes{}}},\n", literal(pages[i].first), i);
    src += "};\n";
  }
  src += "\n}  // namespace\n\n";
  src += "const AssetTable& embedded_asset_table() {\n";
  src += fmt::format("  static const AssetTable table{{{}ull, kDisplacements, kSlots, qm_embedded_assets_blob,\n",
                     layout->seed);
  src += "                                 kGlobalScriptHashes, kPages};\n";
  src += "  return table;\n}\n\n}  // namespace qm::context\n";
  write_if_changed(source_out, src);
  std::printf("asset table: %zu files, %zu bytes plain, %zu compressed\n", files.size(), plain, blob.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qm_asset_gen <dist-folder> <blob-out> <source-out>\n");
    return 2;
  }
  try {
    return run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qm_asset_gen: %s\n", e.what());
    return 1;
  }
}
