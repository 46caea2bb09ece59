/*
 * Keeps named secrets as generic credentials in the Windows Credential Manager. Reading, storing
 * and removing build the same target name from the secret's name, so they address one entry. An
 * absent entry is an empty optional when read and a success when removed; other failures carry the
 * system's error text.
 */
#include <windows.h>
// wincred.h needs the types of windows.h first.
#include <wincred.h>

#include "platform/credential_store.h"
#include "platform/wide_text_windows.h"

namespace quarn::platform {
namespace {

std::wstring target(const std::string& name) { return to_wide("quarn-gui/" + name); }

}  // namespace

Result<std::optional<std::string>> read_secret(const std::string& name) {
  PCREDENTIALW credential = nullptr;
  if (!CredReadW(target(name).c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) return std::optional<std::string>();
    return fail("credential store: " + system_error_text(code));
  }
  // The blob is counted bytes without a terminator, so the length must be given.
  std::string value(reinterpret_cast<const char*>(credential->CredentialBlob), credential->CredentialBlobSize);
  // The system's buffer is wiped before it is released, while it still belongs to this call.
  SecureZeroMemory(credential->CredentialBlob, credential->CredentialBlobSize);
  CredFree(credential);
  return std::optional<std::string>(std::move(value));
}

Status store_secret(const std::string& name, const std::string& value) {
  // CREDENTIALW holds bare pointers, so both strings must outlive CredWriteW.
  std::wstring target_name = target(name);
  std::wstring user = L"quarn-gui";
  CREDENTIALW credential{};
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target_name.data();
  credential.CredentialBlobSize = static_cast<DWORD>(value.size());
  // The field is not const, but CredWriteW only reads the blob.
  credential.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(value.data()));
  // The credential survives logoff for this user and stays on this computer.
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = user.data();
  if (!CredWriteW(&credential, 0)) return fail("credential store: " + system_error_text(GetLastError()));
  return {};
}

Status remove_secret(const std::string& name) {
  if (!CredDeleteW(target(name).c_str(), CRED_TYPE_GENERIC, 0)) {
    const DWORD code = GetLastError();
    if (code != ERROR_NOT_FOUND) return fail("credential store: " + system_error_text(code));
  }
  return {};
}

}  // namespace quarn::platform
