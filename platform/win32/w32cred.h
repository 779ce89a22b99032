// Only the stand-in's credential store: generic credentials of the current user, by target name.
//
// On Windows these calls reach the user's protected credential store. Here each credential is a
// file of its own in a folder of ours below the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share, then "norvane/credentials"). The folder is made with mode 0700 and each file
// with mode 0600, written aside and renamed into place; a file that is not the user's own or
// whose permissions let anybody else in is refused, never read. The file itself is not
// encrypted: the protection is the folder's and the file's permissions.
//
// Known differences from Windows: only the generic type is kept (other valid types give
// ERROR_NOT_SUPPORTED); attributes and the write flag that keeps the stored blob are not
// supported; target names match with ASCII case folding only; every persistence kind is kept
// in the file (there is no logon session whose end would drop a session credential).
#pragma once

#include "w32time.h"
#include "w32types.h"

#define CRED_TYPE_GENERIC 1u
#define CRED_TYPE_DOMAIN_PASSWORD 2u
#define CRED_TYPE_DOMAIN_CERTIFICATE 3u
#define CRED_TYPE_DOMAIN_VISIBLE_PASSWORD 4u
#define CRED_TYPE_GENERIC_CERTIFICATE 5u
#define CRED_TYPE_DOMAIN_EXTENDED 6u

#define CRED_PERSIST_SESSION 1u
#define CRED_PERSIST_LOCAL_MACHINE 2u
#define CRED_PERSIST_ENTERPRISE 3u

#define CRED_MAX_CREDENTIAL_BLOB_SIZE (5u * 512u)
#define CRED_MAX_GENERIC_TARGET_NAME_LENGTH 32767u
#define CRED_MAX_STRING_LENGTH 256u
#define CRED_MAX_USERNAME_LENGTH (256u + 1u + 256u)

typedef struct _CREDENTIAL_ATTRIBUTEW {
  LPWSTR Keyword;
  DWORD Flags;
  DWORD ValueSize;
  LPBYTE Value;
} CREDENTIAL_ATTRIBUTEW, *PCREDENTIAL_ATTRIBUTEW;

/// One credential. The blob is bytes of the caller's choosing (a password is usually its
/// UTF-16 characters without the terminating zero).
typedef struct _CREDENTIALW {
  DWORD Flags;
  DWORD Type;
  LPWSTR TargetName;
  LPWSTR Comment;  ///< may be null; CredReadW gives null for an empty text, as for the other two
  FILETIME LastWritten;  ///< set by the store, ignored by CredWriteW
  DWORD CredentialBlobSize;
  LPBYTE CredentialBlob;
  DWORD Persist;
  DWORD AttributeCount;
  PCREDENTIAL_ATTRIBUTEW Attributes;
  LPWSTR TargetAlias;  ///< may be null
  LPWSTR UserName;     ///< may be null
} CREDENTIALW, *PCREDENTIALW;

/// Reads the credential of `target` and `type`; `flags` must be 0. On success `*credential` is
/// one block that the caller hands back to CredFree. Errors: ERROR_NOT_FOUND (none stored),
/// ERROR_ACCESS_DENIED (the stored file is not the user's own or others may read or change
/// it), ERROR_INVALID_DATA (a damaged file), ERROR_INVALID_PARAMETER, ERROR_INVALID_FLAGS,
/// ERROR_NOT_SUPPORTED, ERROR_NO_SUCH_LOGON_SESSION (no data folder for the user).
BOOL CredReadW(LPCWSTR target, DWORD type, DWORD flags, PCREDENTIALW* credential);
/// Creates or replaces the credential of the record's target name and type; `flags` must be 0.
/// The old credential stays whole until the new one is in place.
BOOL CredWriteW(PCREDENTIALW credential, DWORD flags);
/// Deletes the credential of `target` and `type`; ERROR_NOT_FOUND when there is none.
BOOL CredDeleteW(LPCWSTR target, DWORD type, DWORD flags);
/// Frees a block from CredReadW, wiping it first; null is allowed.
void CredFree(PVOID buffer);
