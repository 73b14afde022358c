#pragma once
// A command body that names its types. Its parameters are the context, its
// argument record and the managed objects it takes; it returns its reply
// record:
//
//   settings.command({"app_setting_get", Declared::Sync, Mode::Sync},
//                    [](CommandContext& c, const SettingKey& args, store::AppStore& store) -> Result<Json> { ... });
//
// The dispatcher looks the managed objects up (a missing one is refused with
// the "state not managed" text naming its declared parameter), then decodes
// the argument record from the payload key by key in its table's order, with
// the argument texts of any other command (CommandContext::decode_args), and
// writes the reply with its codec straight to the text the page receives.
// A managed object is taken as `T&`, or as `std::shared_ptr<T>` by a body
// that hands it on; `NoArgs` stands for no arguments, `Result<void>`
// answers null and a `WrittenAs<R>` is sent as it was written.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/json_depth.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::commands {

class CommandContext;

// The argument record of a command that takes none: nothing is decoded, so
// any payload does.
struct NoArgs {};

// A reply its own writer wrote (the live documents' column tables), sent as
// it stands: the text `Record`'s codec would write in the layout the
// interface reads, so the interface's type of the reply is `Record`'s.
template <typename Record>
struct WrittenAs {
  std::string text;
};

namespace typed {

template <typename T>
struct Signature : Signature<decltype(&T::operator())> {};
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
  using result = R;
  using params = std::tuple<A...>;
};
template <typename R, typename... A>
struct Signature<R(A...)> : Signature<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...) const> : Signature<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct Signature<R (C::*)(A...)> : Signature<R (*)(A...)> {};

template <typename T>
struct SharedOf {
  static constexpr bool shared = false;
  using type = T;
};
template <typename T>
struct SharedOf<std::shared_ptr<T>> {
  static constexpr bool shared = true;
  using type = T;
};

// A managed-object parameter: `T&`, `const T&` or `std::shared_ptr<T>`.
template <typename Param>
struct StateParam {
  using decayed = std::remove_cvref_t<Param>;
  static constexpr bool shared = SharedOf<decayed>::shared;
  using type = std::remove_const_t<typename SharedOf<decayed>::type>;
  static decltype(auto) pass(const std::shared_ptr<type>& object) {
    if constexpr (shared) return object;
    else return static_cast<type&>(*object);
  }
};

template <typename R>
struct ReplyOf;
template <typename T>
struct ReplyOf<Result<T>> {
  using type = T;
};

template <typename T>
struct WrittenRecord {
  using type = void;
};
template <typename Record>
struct WrittenRecord<WrittenAs<Record>> {
  using type = Record;
};

}  // namespace typed

// What the dispatcher keeps of a typed body: the body behind its decoding,
// answering the reply's text, and the codecs for the table.
struct TypedCommand {
  // Runs with the parameter names the "state not managed" text gives the
  // managed objects, in the body's order ("state" past their end).
  std::function<Result<std::string>(CommandContext&, std::span<const std::string_view> params)> run;
  const record::Codec* args = nullptr;   // none for NoArgs
  const record::Codec* reply = nullptr;  // none when it answers null
  std::size_t states = 0;
  std::vector<std::string_view> state_types;  // the managed objects' type names, in order
};

template <typename Body>
constexpr bool is_typed_body = !std::is_convertible_v<Body, std::function<Result<Json>(CommandContext&)>>;

template <typename Body>
TypedCommand typed_command(Body body);

}  // namespace qm::commands
