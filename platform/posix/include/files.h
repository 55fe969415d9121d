// kernel32 and advapi32 functions for files, directories, the console and
// security descriptors. Included by the emulation's windows.h.
//
// Where files are: the emulated file system maps Windows paths onto a host
// directory, the root. Drive X: is <root>/X (letters stored upper case), a
// share \\server\share is <root>/UNC/server/share, a path that starts with a
// single separator is on the current drive (C: unless a test sets another),
// and "X:name" is taken from the drive's root, which is every drive's current
// directory. A path with neither drive nor leading separator is relative to
// the process's working directory. '\' and '/' both separate; "." and ".."
// are resolved within the path and never climb above a drive or share;
// trailing dots and spaces of the last component are dropped.
//
// The root for programs is $WIN32EMU_ROOT when set and not empty, else
// "win32emu-root" in the working directory the process had at its first file
// call; the root and its drive C: are created when missing. Other drives
// exist when their directories do. Tests choose the root (testing.h).
//
// Names: the host's names are matched without regard to case, as Windows does
// (ASCII, Latin-1 and Cyrillic letters); a new file or directory keeps the
// case it is given. A component containing < > : " | ? * or a control
// character is invalid (ERROR_INVALID_NAME). "\\?\" and "\\.\" paths are not
// emulated (ERROR_NOT_SUPPORTED).
//
// Sharing modes are enforced between the open handles of this process only;
// a file deleted while a handle shares deletion is removed at once.
#pragma once

// ---------------------------------------------------------------- access rights

typedef DWORD ACCESS_MASK;

#define WRITE_DAC 0x00040000L
#define WRITE_OWNER 0x00080000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL

#define GENERIC_READ 0x80000000U
#define GENERIC_WRITE 0x40000000U
#define GENERIC_EXECUTE 0x20000000U
#define GENERIC_ALL 0x10000000U

#define FILE_READ_DATA 0x0001
#define FILE_LIST_DIRECTORY 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_ADD_FILE 0x0002
#define FILE_APPEND_DATA 0x0004
#define FILE_ADD_SUBDIRECTORY 0x0004
#define FILE_READ_EA 0x0008
#define FILE_WRITE_EA 0x0010
#define FILE_EXECUTE 0x0020
#define FILE_TRAVERSE 0x0020
#define FILE_DELETE_CHILD 0x0040
#define FILE_READ_ATTRIBUTES 0x0080
#define FILE_WRITE_ATTRIBUTES 0x0100
#define FILE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x1FF)
#define FILE_GENERIC_READ \
    (STANDARD_RIGHTS_READ | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA | SYNCHRONIZE)
#define FILE_GENERIC_WRITE                                                             \
    (STANDARD_RIGHTS_WRITE | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | \
     FILE_APPEND_DATA | SYNCHRONIZE)
#define FILE_GENERIC_EXECUTE \
    (STANDARD_RIGHTS_EXECUTE | FILE_READ_ATTRIBUTES | FILE_EXECUTE | SYNCHRONIZE)

// ---------------------------------------------------------------- files

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

// Attributes are accepted and not kept. Of the flags, only the hints
// (write-through, sequential scan, random access) are accepted; the others
// fail with ERROR_NOT_SUPPORTED.
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_HIDDEN 0x00000002
#define FILE_ATTRIBUTE_SYSTEM 0x00000004
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100
#define FILE_FLAG_WRITE_THROUGH 0x80000000
#define FILE_FLAG_OVERLAPPED 0x40000000
#define FILE_FLAG_NO_BUFFERING 0x20000000
#define FILE_FLAG_RANDOM_ACCESS 0x10000000
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000

#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

// The layout of the SDK's OVERLAPPED, its Offset/Pointer union reduced to the
// offsets. Asynchronous and positioned I/O are not emulated: WriteFile and
// ReadFile fail with ERROR_NOT_SUPPORTED when given one.
typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// lpSecurityAttributes may carry no descriptor; hTemplateFile must be null.
// TRUNCATE_EXISTING needs write access, as documented (Wine does not check).
WIN32EMU_API HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                       LPSECURITY_ATTRIBUTES lpSecurityAttributes,
                                       DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                       HANDLE hTemplateFile);
// Also writes to a console output handle, as WriteConsoleA.
WIN32EMU_API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                   LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
WIN32EMU_API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                                  LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped);
WIN32EMU_API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
WIN32EMU_API BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
// Closes file and console handles.
WIN32EMU_API BOOL WINAPI CloseHandle(HANDLE hObject);

// ---------------------------------------------------------------- directories

// The directory's host mode follows the descriptor's DACL when one is given:
// the owner may do everything; group and others get what Everyone (S-1-1-0)
// is allowed, plus the sticky bit when Everyone may write but not delete.
// Without a descriptor the host's default mode applies.
WIN32EMU_API BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName,
                                          LPSECURITY_ATTRIBUTES lpSecurityAttributes);
WIN32EMU_API BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);

// ---------------------------------------------------------------- console

#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

// One console per process. What is written to it is captured for tests and
// also copied to the host's standard output when WIN32EMU_CONSOLE_STDOUT=1.
// FreeConsole leaves the standard handles as they are, closed, as Windows does.
WIN32EMU_API BOOL WINAPI AllocConsole(void);
WIN32EMU_API BOOL WINAPI FreeConsole(void);
WIN32EMU_API HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
WIN32EMU_API BOOL WINAPI SetConsoleTitleW(LPCWSTR lpConsoleTitle);
WIN32EMU_API BOOL WINAPI WriteConsoleA(HANDLE hConsoleOutput, const void* lpBuffer,
                                       DWORD nNumberOfCharsToWrite, LPDWORD lpNumberOfCharsWritten,
                                       LPVOID lpReserved);

// ---------------------------------------------------------------- SIDs

typedef PVOID PSID;

typedef struct _SID_IDENTIFIER_AUTHORITY {
    BYTE Value[6];  // big-endian
} SID_IDENTIFIER_AUTHORITY, *PSID_IDENTIFIER_AUTHORITY;

typedef struct _SID {
    BYTE Revision;
    BYTE SubAuthorityCount;
    SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
    DWORD SubAuthority[1];  // SubAuthorityCount of them
} SID, *PISID;

#define SID_REVISION 1
#define SID_MAX_SUB_AUTHORITIES 15

WIN32EMU_API DWORD WINAPI GetLengthSid(PSID pSid);
WIN32EMU_API BOOL WINAPI IsValidSid(PSID pSid);
// Sets the last-error value to 0, also when the SIDs differ or are invalid.
WIN32EMU_API BOOL WINAPI EqualSid(PSID pSid1, PSID pSid2);
// The strings of sddl.h; the results are freed with LocalFree (messages.h).
WIN32EMU_API BOOL WINAPI ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid);
WIN32EMU_API BOOL WINAPI ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid);

// ---------------------------------------------------------------- ACLs

typedef struct _ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;  // bytes, header included
    WORD AceCount;
    WORD Sbz2;
} ACL, *PACL;

typedef struct _ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
} ACE_HEADER, *PACE_HEADER;

typedef struct _ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    ACCESS_MASK Mask;
    DWORD SidStart;  // the first bytes of the SID, which follows
} ACCESS_ALLOWED_ACE, *PACCESS_ALLOWED_ACE;

#define ACL_REVISION 2
#define ACL_REVISION_DS 4
#define MIN_ACL_REVISION 2
#define MAX_ACL_REVISION 4

#define ACCESS_ALLOWED_ACE_TYPE 0x0
#define ACCESS_DENIED_ACE_TYPE 0x1

#define OBJECT_INHERIT_ACE 0x1
#define CONTAINER_INHERIT_ACE 0x2
#define NO_PROPAGATE_INHERIT_ACE 0x4
#define INHERIT_ONLY_ACE 0x8
#define INHERITED_ACE 0x10
#define VALID_INHERIT_FLAGS 0x1F

WIN32EMU_API BOOL WINAPI InitializeAcl(PACL pAcl, DWORD nAclLength, DWORD dwAclRevision);
// Appends the ACE after the ACL's last one; raises the ACL's revision to
// dwAceRevision when that is higher. AceFlags outside VALID_INHERIT_FLAGS fail
// with ERROR_INVALID_FLAGS, as documented (Wine does not check).
WIN32EMU_API BOOL WINAPI AddAccessAllowedAceEx(PACL pAcl, DWORD dwAceRevision, DWORD AceFlags,
                                               DWORD AccessMask, PSID pSid);
WIN32EMU_API BOOL WINAPI GetAce(PACL pAcl, DWORD dwAceIndex, LPVOID* pAce);

// ---------------------------------------------------------------- security descriptors

typedef WORD SECURITY_DESCRIPTOR_CONTROL, *PSECURITY_DESCRIPTOR_CONTROL;
typedef PVOID PSECURITY_DESCRIPTOR;

#define SE_OWNER_DEFAULTED 0x0001
#define SE_GROUP_DEFAULTED 0x0002
#define SE_DACL_PRESENT 0x0004
#define SE_DACL_DEFAULTED 0x0008
#define SE_SACL_PRESENT 0x0010
#define SE_SACL_DEFAULTED 0x0020
#define SE_DACL_PROTECTED 0x1000
#define SE_SACL_PROTECTED 0x2000
#define SE_SELF_RELATIVE 0x8000

#define SECURITY_DESCRIPTOR_REVISION 1

// The absolute form: its members point to the parts. Its pointers are 8 bytes
// here, 4 in a 32-bit process; every other layout is the same as on Windows.
typedef struct _SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
} SECURITY_DESCRIPTOR, *PISECURITY_DESCRIPTOR;

// The self-relative form: offsets from its start, 0 for an absent part. The
// parts follow the header in the order owner, group, SACL, DACL.
typedef struct _SECURITY_DESCRIPTOR_RELATIVE {
    BYTE Revision;
    BYTE Sbz1;
    SECURITY_DESCRIPTOR_CONTROL Control;
    DWORD Owner;
    DWORD Group;
    DWORD Sacl;
    DWORD Dacl;
} SECURITY_DESCRIPTOR_RELATIVE, *PISECURITY_DESCRIPTOR_RELATIVE;

#define SECURITY_DESCRIPTOR_MIN_LENGTH (sizeof(SECURITY_DESCRIPTOR))

WIN32EMU_API BOOL WINAPI InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                      DWORD dwRevision);
WIN32EMU_API BOOL WINAPI SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                    PSID pOwner, BOOL bOwnerDefaulted);
WIN32EMU_API BOOL WINAPI SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                    PSID pGroup, BOOL bGroupDefaulted);
// With bDaclPresent FALSE only the SE_DACL_PRESENT bit is cleared.
WIN32EMU_API BOOL WINAPI SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                   BOOL bDaclPresent, PACL pDacl,
                                                   BOOL bDaclDefaulted);
WIN32EMU_API BOOL WINAPI GetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                    PSID* pOwner, LPBOOL lpbOwnerDefaulted);
WIN32EMU_API BOOL WINAPI GetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                    PSID* pGroup, LPBOOL lpbGroupDefaulted);
// Without a DACL: *lpbDaclPresent, *pDacl and *lpbDaclDefaulted become 0.
WIN32EMU_API BOOL WINAPI GetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                   LPBOOL lpbDaclPresent, PACL* pDacl,
                                                   LPBOOL lpbDaclDefaulted);
WIN32EMU_API BOOL WINAPI GetSecurityDescriptorControl(PSECURITY_DESCRIPTOR pSecurityDescriptor,
                                                      PSECURITY_DESCRIPTOR_CONTROL pControl,
                                                      LPDWORD lpdwRevision);
// Checks the revision only, as Wine does.
WIN32EMU_API BOOL WINAPI IsValidSecurityDescriptor(PSECURITY_DESCRIPTOR pSecurityDescriptor);
// Accepts both forms; a null buffer or one shorter than the result fails with
// ERROR_INSUFFICIENT_BUFFER and stores the length needed.
WIN32EMU_API BOOL WINAPI MakeSelfRelativeSD(PSECURITY_DESCRIPTOR pAbsoluteSecurityDescriptor,
                                            PSECURITY_DESCRIPTOR pSelfRelativeSecurityDescriptor,
                                            LPDWORD lpdwBufferLength);
