/*
 * Turns minisign key and signature texts into fixed-size binary fields and checks them with
 * libsodium. Both parsers accept plain text or base64 and go through the same decoder. verify_file
 * checks the trusted comment first, then hashes the file in blocks and checks the signature over
 * that hash. signed_release only reads the comment's fields and proves nothing itself, so a
 * verification must come before its result is relied on.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace toravel::update {

namespace {

// sodium_init returns 1 when the library is already set up, so only a negative value is a failure.
// The static keeps the first outcome for later calls.
bool sodium_ready() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline removes only the line feed. A carriage return left over from CRLF text would become
    // part of the trusted comment and break its signature check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A document given in base64 (as the build setting and update manifests carry it) is decoded
// first; the text form starts with its untrusted comment.
std::string document_text(const std::string& text) {
  if (starts_with(text, "untrusted comment:")) return text;
  auto decoded = base64_decode(text);
  if (decoded && starts_with(*decoded, "untrusted comment:")) return *decoded;
  // Neither form matched, so the text goes on unchanged; this is how a bare key line reaches
  // parse_public_key.
  return text;
}

}  // namespace

Result<std::string> base64_decode(const std::string& text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  int pad = 0;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      continue;
    }
    if (pad) return err("base64: data after padding");
    auto pos = alphabet.find(c);
    if (pos == std::string::npos) return err("base64: invalid character");
    // Old bits run off the top of the unsigned value harmlessly, since only the lowest ones are
    // still needed. For "TW" the values 19 and 22 give 1238 in 12 bits; shifting right by 4 yields
    // 77, the letter M.
    acc = (acc << 6) | static_cast<std::uint32_t>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  if (pad > 2) return err("base64: too much padding");
  return out;
}

Result<MinisignKey> parse_public_key(const std::string& text) {
  std::string doc = document_text(text);
  auto lines = lines_of(doc);
  std::string key_line;
  for (const auto& l : lines) {
    if (l.empty() || starts_with(l, "untrusted comment:")) continue;
    key_line = l;
    break;
  }
  auto raw = base64_decode(key_line);
  // 42 bytes are a 2-byte algorithm tag, an 8-byte key id and a 32-byte key. The size is tested
  // before the tag is read, so an empty key line fails here.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return err("the update public key is not a minisign Ed25519 key");
  MinisignKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.public_key.data(), raw->data() + 10, 32);
  return key;
}

Result<MinisignSignature> parse_signature(const std::string& text) {
  auto lines = lines_of(document_text(text));
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature, in that order.
  if (lines.size() < 4 || !starts_with(lines[0], "untrusted comment:") ||
      !starts_with(lines[2], "trusted comment: "))
    return err("the package signature is not a minisign signature");
  auto raw = base64_decode(lines[1]);
  // 74 bytes are the 2-byte tag, the 8-byte key id and the 64-byte signature.
  if (!raw || raw->size() != 74) return err("the package signature is malformed");
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd') return err("the package signature is not prehashed (legacy minisign format)");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'D') return err("the package signature uses an unknown algorithm");
  MinisignSignature sig;
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);
  // Kept byte for byte after the prefix, because the global signature covers exactly this text.
  sig.trusted_comment = lines[2].substr(std::strlen("trusted comment: "));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return err("the package signature is malformed");
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Status verify_trusted_comment(const MinisignKey& key, const MinisignSignature& sig) {
  if (!sodium_ready()) return err("the signature library could not start");
  // Comparing ids only gives a clearer error; the proof is the signature check below.
  if (sig.key_id != key.key_id) return err("the package was signed with another key");
  // The signed message is the 64 signature bytes followed by the comment, so a 30-byte comment
  // makes 94 bytes. Another order would fail the check.
  std::vector<unsigned char> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.public_key.data()) != 0)
    return err("the signature's trusted comment does not match");
  return {};
}

Status verify_file(const MinisignKey& key, const MinisignSignature& sig, const std::filesystem::path& file) {
  // Runs first because it also starts libsodium, which the hashing below needs.
  if (auto s = verify_trusted_comment(key, sig); !s) return s;
  std::ifstream in(file, std::ios::binary);
  if (!in) return err("the downloaded package cannot be read");
  crypto_generichash_state st;
  // An unkeyed 64-byte hash, as prehashed signatures require; the length given here must match the
  // one used at the end.
  crypto_generichash_init(&st, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    // The last block is usually short and sets the fail state, yet its bytes still count, so
    // gcount decides and not the stream state.
    auto n = in.gcount();
    if (n > 0) crypto_generichash_update(&st, reinterpret_cast<unsigned char*>(buf.data()), static_cast<unsigned long long>(n));
  }
  // Reaching the end also sets failbit, so only badbit tells a real read error apart.
  if (in.bad()) return err("the downloaded package cannot be read");
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&st, digest.data(), digest.size());
  if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.public_key.data()) != 0)
    return err("the package signature does not match");
  return {};
}

Result<SignedRelease> signed_release(const MinisignSignature& sig) {
  SignedRelease out;
  int versions = 0;
  int platforms = 0;
  std::istringstream fields(sig.trusted_comment);
  for (std::string field; fields >> field;) {
    if (starts_with(field, "version:")) {
      out.version = field.substr(8);
      ++versions;
    } else if (starts_with(field, "platform:")) {
      out.platform = field.substr(9);
      ++platforms;
    }
  }
  // Counting matters because a repeated field would otherwise silently replace the earlier value.
  if (versions != 1 || platforms != 1 || out.version.empty() || out.platform.empty())
    return err("the package signature does not name one version and one platform");
  return out;
}

}  // namespace toravel::update
