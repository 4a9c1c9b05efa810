// Functions that make and divide master seeds: a recovery phrase into a
// master seed, and hard junctions.
#include "valtorimesca_abi/seed.hpp"

#include <optional>
#include <string_view>
#include <vector>

#include "args.hpp"
#include "errors.hpp"
#include "panic.hpp"
#include "registry.hpp"

namespace valtorimesca::py::seed {
namespace {

using valtorimesca_abi::AbiError;
using valtorimesca_abi::Seed32;

// Views a private copy's bytes as text without copying, so the view is valid only while that
// PrivateCopy lives; the mnemonic call below relies on phrase and password outliving it.
std::string_view text_of(const PrivateCopy& c) {
  return std::string_view(reinterpret_cast<const char*>(c.data()), c.size());
}

// A 32-byte seed argument copied into a wiped array; any other length
// raises BadLengthError.
bool extract_seed(PyObject* obj, zeroize::Wiped<Seed32>& dst) {
  PrivateCopy copy;
  if (!extract_bytes(obj, &copy)) return false;
  // The length test comes after extraction, so an argument that extract_bytes refuses raises its
  // own error, not BadLengthError. errors::to_py_err is called here only to set the exception, and
  // its return value is dropped.
  if (copy.size() != 32) {
    errors::to_py_err(AbiError::BadLength);
    return false;
  }
  // Exactly 32 bytes go into the wiped destination, and the intermediate PrivateCopy is released
  // when the function returns.
  std::copy(copy.data(), copy.data() + 32, dst.get().begin());
  return true;
}

constexpr const char* kMnemonicParams[] = {"phrase", "password"};
const Signature kMnemonic{"master_seed_from_mnemonic", kMnemonicParams, 1};

// Parses up to two arguments, copies the phrase and the optional password as text, and lets the
// ABI fill a wiped 32-byte array. Python bytes are built from that array only on success.
PyObject* master_seed_from_mnemonic(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject* argv[2];
    // An optional argument that was not supplied is left as nullptr in argv, which the password
    // test below relies on.
    if (!parse_args(kMnemonic, args, kwargs, argv)) return nullptr;
    // Both copies are declared before the ABI call and in the same scope, so the string views that
    // text_of hands over stay valid for the whole call.
    PrivateCopy phrase, password;
    if (!extract_text(argv[0], "phrase", &phrase)) return nullptr;
    // Not given, or None, means no password.
    const bool has_password = argv[1] != nullptr && !is_none(argv[1]);
    // When no password is given, `password` stays an empty copy that is never read, and
    // std::nullopt is passed instead.
    if (has_password && !extract_text(argv[1], "password", &password)) return nullptr;
    // `out` is wiped when the lambda returns on every path, including an ABI failure.
    zeroize::Wiped<Seed32> out;
    auto r = valtorimesca_abi::seed::master_seed_from_mnemonic(
        text_of(phrase), has_password ? std::optional<std::string_view>(text_of(password)) : std::nullopt, out.get());
    // On failure the ABI error is turned into the matching Python exception and nullptr is
    // returned.
    if (!r) return errors::to_py_err(r.error());
    return new_bytes(out.get());
  });
}

constexpr const char* kJunctionParams[] = {"parent_master", "chain_code"};
const Signature kJunction{"derive_hard_junction", kJunctionParams};

// Both arguments must be exactly 32 bytes. Each is copied into its own wiped array, and the child
// seed is written into a third wiped array before being copied into bytes.
PyObject* derive_hard_junction(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject* argv[2];
    if (!parse_args(kJunction, args, kwargs, argv)) return nullptr;
    // All three arrays are wiped on scope exit, including the early returns after a bad argument.
    zeroize::Wiped<Seed32> parent, chain, out;
    // A parent of the wrong length is refused before the chain code is read.
    if (!extract_seed(argv[0], parent) || !extract_seed(argv[1], chain)) return nullptr;
    // The derivation reads `parent` and `chain` and writes only `out`; on error nothing is
    // returned but the converted exception.
    auto r = valtorimesca_abi::seed::derive_hard_junction(parent.get(), chain.get(), out.get());
    if (!r) return errors::to_py_err(r.error());
    return new_bytes(out.get());
  });
}

constexpr const char* kPathParams[] = {"parent_master", "chain_codes"};
const Signature kPath{"derive_hard_junction_path", kPathParams};

// Copies the parent seed, walks the iterable to exhaustion while gathering every chain code into a
// wiped vector, and only then makes a single ABI call over the whole path. A bad item therefore
// stops the call before any derivation runs.
PyObject* derive_hard_junction_path(PyObject*, PyObject* args, PyObject* kwargs) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    PyObject* argv[2];
    if (!parse_args(kPath, args, kwargs, argv)) return nullptr;
    zeroize::Wiped<Seed32> parent, out;
    // A parent of the wrong length is refused before the chain codes are read.
    if (!extract_seed(argv[0], parent)) return nullptr;

    // Iterating runs the iterable's own code (a generator, __iter__).
    Ref iter(into_interpreter([&] { return PyObject_GetIter(argv[1]); }));
    // A non-iterable argument leaves PyObject_GetIter's exception set and ends the call here.
    if (!iter) return nullptr;
    // Chain codes are not the seed itself; the gathered path is still wiped,
    // and so is every buffer it outgrows.
    zeroize::SecretVector<Seed32> path;
    // `index` counts the items seen, and is used only in the length error message.
    for (size_t index = 0;; ++index) {
      Ref item(into_interpreter([&] { return PyIter_Next(iter.get()); }));
      // PyIter_Next returns null both at the end of the iteration and on error. The exception test
      // that follows tells the two apart.
      if (!item) {
        // An exception raised inside the iterable's own code propagates unchanged; a null without
        // one is normal exhaustion.
        if (PyErr_Occurred()) return nullptr;
        break;
      }
      PrivateCopy code;
      if (!extract_bytes(item.get(), &code)) return nullptr;
      // Unlike the parent, a wrong-length chain code raises ValueError naming its position. For
      // example, a 16-byte third item gives "chain code at index 2 must be 32 bytes, got 16".
      if (code.size() != 32) {
        PyErr_Format(PyExc_ValueError, "chain code at index %zu must be %d bytes, got %zu", index, 32, code.size());
        return nullptr;
      }
      // append hands back a reference to a new 32-byte slot in the secret vector, which is then
      // filled in place, so no unwiped copy of the code is kept.
      Seed32& slot = path.append();
      std::copy(code.data(), code.data() + 32, slot.begin());
    }
    // The path is passed as a span in iteration order. With an empty iterable the span is empty.
    auto r = valtorimesca_abi::seed::derive_hard_junction_path(parent.get(), path.span(), out.get());
    if (!r) return errors::to_py_err(r.error());
    return new_bytes(out.get());
  });
}

// This table has no sentinel entry, because register_ walks it by range-for instead of handing it
// to Python as a method list.
PyMethodDef defs[] = {
    {"master_seed_from_mnemonic", as_cfunction(&master_seed_from_mnemonic), METH_VARARGS | METH_KEYWORDS,
     "master_seed_from_mnemonic(phrase, password=None)\n--\n\n"
     "Turn an English BIP39 recovery phrase into a master seed.\n\n"
     "Other BIP-39 tools derive another seed from the same phrase, and so\n"
     "another key: here PBKDF2-HMAC-SHA512 is keyed with the entropy the\n"
     "phrase encodes, not with its text, salted with \"mnemonic\" and the\n"
     "password after it, over 2048 iterations, and the master seed is the\n"
     "leading 32 bytes of its output. No password, None and the empty string\n"
     "are the same password.\n\n"
     "The seed comes back as a Python `bytes` object, which cannot be wiped;\n"
     "only the copy this function made is.\n\n"
     "# Errors\n\n"
     "- `InvalidMnemonicError`: `phrase` is not a valid English BIP39\n"
     "  mnemonic: too few or too many words, a word not on the English list,\n"
     "  or a checksum that does not hold. Which of these it was is not said,\n"
     "  since telling a guesser what was wrong would shrink the search."},
    {"derive_hard_junction", as_cfunction(&derive_hard_junction), METH_VARARGS | METH_KEYWORDS,
     "derive_hard_junction(parent_master, chain_code)\n--\n\n"
     "Derive a hard-junction child master seed.\n\n"
     "Order counts: `derive_hard_junction_path(parent, [a, b])` is\n"
     "`derive_hard_junction(derive_hard_junction(parent, a), b)`.\n\n"
     "Re-keygen hazard: nothing random goes into the derivation, so every\n"
     "host that derives from one parent and one chain code gets the same\n"
     "child seed, and with it the same stateful key, starting at leaf 1. A\n"
     "child derived on two hosts is one key loaded twice: both sign with\n"
     "leaf 1, and that key's post-quantum security is lost. Derive each child\n"
     "once, persist its key, and reopen it from then on through the\n"
     "validating import. When keys are spread over several nodes, give every\n"
     "node a junction of its own, and never derive a junction again on\n"
     "another host.\n\n"
     "The returned seed is secret and cannot be wiped.\n\n"
     "# Errors\n\n"
     "- `BadLengthError`: `parent_master` or `chain_code` is not 32 bytes.\n"
     "- `ComponentFailureError`: the key derivation function failed."},
    {"derive_hard_junction_path", as_cfunction(&derive_hard_junction_path), METH_VARARGS | METH_KEYWORDS,
     "derive_hard_junction_path(parent_master, chain_codes)\n--\n\n"
     "Apply a sequence of chain codes in order, each child becoming the next\n"
     "parent.\n\n"
     "Each seed on the way is wiped as soon as the next one exists; only the\n"
     "last one reaches the returned `bytes`.\n\n"
     "**An empty `chain_codes` gives back `parent_master` itself**, as a path\n"
     "without junctions must. That can catch out a caller who builds the\n"
     "path from parsed input: input that parsed to no junctions at all\n"
     "returns the parent key instead of an error. If at least one junction is\n"
     "required, check for it before calling.\n\n"
     "Every seed this returns carries the re-keygen hazard described at\n"
     "`derive_hard_junction`.\n\n"
     "# Errors\n\n"
     "- `BadLengthError`: `parent_master` is not 32 bytes.\n"
     "- `ValueError`: an item of `chain_codes` is not 32 bytes; the message\n"
     "  gives its index.\n"
     "- `ComponentFailureError`: the key derivation function failed."},
};

}  // namespace

// Adds each function in table order and stops at the first failure with -1. Functions already
// added are not removed here.
Status register_(PyObject* module) {
  for (PyMethodDef& def : defs) {
    if (add_function(module, &def) < 0) return -1;
  }
  return 0;
}

}  // namespace valtorimesca::py::seed
