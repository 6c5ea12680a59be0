/* The vendor core's C interface, shared by both plug-ins; each plug-in's version script picks
 * the names its host sees.
 *
 * Unless a function says otherwise:
 * - 32-bit addresses are in network byte order (the bytes of an in_addr).
 * - Pointer arguments are borrowed for the call: nothing here keeps or frees a caller's buffer,
 *   and a returned text is static storage that the caller must not free.
 * - Nothing locks. The store's location buffer and its libxml2 clean-up are process-wide, so
 *   call from one thread (the host's). */
#ifndef TESSA_NORTEL_CORE_H
#define TESSA_NORTEL_CORE_H

#include <stdint.h>
#include <stdio.h>

#include "core/export.h"

/* The size of a credential field, its NUL included (at most 127 characters): the command-line
 * plug-in keeps every credential and profile text in one, the graphical plug-in its user name
 * and password, and every caller that encodes the group password its codec text. */
#define TESSA_CREDENTIAL_FIELD_SIZE 128

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IkeAttributeEntry {
    int32_t value;
    const char *keyword;
} IkeAttributeEntry;

/* Attribute tables, constant: IKE attribute value to racoon keyword. The last row has keyword ""
 * and value -1 (ph2dharray: 0). ph1autharray's row order differs per plug-in (the command-line
 * writer picks its row by position), so each plug-in defines it. */
TESSA_EXPORT extern const IkeAttributeEntry ph1encarray[];
TESSA_EXPORT extern const IkeAttributeEntry ph1hasharray[];
TESSA_EXPORT extern const IkeAttributeEntry ph1modearray[];
TESSA_EXPORT extern const IkeAttributeEntry ph1dharray[];
TESSA_EXPORT extern const IkeAttributeEntry ph1autharray[];
TESSA_EXPORT extern const IkeAttributeEntry ph2encarray[];
TESSA_EXPORT extern const IkeAttributeEntry ph2hasharray[];
TESSA_EXPORT extern const IkeAttributeEntry ph2dharray[];

/* Lookups: the keyword of the first row before the terminator whose value equals `value`, or
 * NULL when none does; the terminator is never compared. ph1get_encalgo and ph2get_enctype
 * compare three rows, the others two. The text is the table's own. ph1get_authmethod goes by
 * value, so it answers the same in both plug-ins whatever their row order. */
TESSA_EXPORT const char *ph1get_encalgo(int value);
TESSA_EXPORT const char *ph1get_hashalgo(int value);
TESSA_EXPORT const char *ph1get_authmethod(int value);
TESSA_EXPORT const char *ph1get_dhtype(int value);
TESSA_EXPORT const char *ph1get_modestr(int value);
TESSA_EXPORT const char *ph2get_enctype(int value);
TESSA_EXPORT const char *ph2get_authmethod(int value);
TESSA_EXPORT const char *ph2get_pfsgroup(int value);

/* Group-password codec. The text is the plain length L as two lower-case hex digits, then the
 * L bytes padded with spaces to P = 8 * (L / 8 + 1), single-DES CBC encrypted, as 2P lower-case
 * hex digits: 2 + 2P characters (18 up to L = 7, 114 for L = 55). The key comes from keyPhrase
 * (callers pass tessa::codec::key_phrase()), the IV from the build's IV phrase. No state is
 * kept between calls; work areas, key and schedule are wiped before return. */

/* nortel_encode writes the text of the plainLen bytes at plain (no NUL needed; NULL allowed when
 * plainLen is 0) and a NUL into text, and stores 2 + 2P in *textLen. text is not bounded: it
 * must hold 3 + 2P bytes (a 128-byte field takes plainLen up to 55).
 * Returns 0; -1 with nothing written when text or textLen is NULL; -1 with text "" and
 * *textLen 0 when plainLen is below 0 or above 255, plain is NULL with plainLen above 0, or
 * keyPhrase is NULL. */
TESSA_EXPORT int nortel_encode(const unsigned char *plain, int plainLen, char *text, int *textLen,
                               const char *keyPhrase);
/* nortel_decode reads textLen characters of text (all must be readable) and writes the L plain
 * bytes and a NUL into plain; *plainLen holds the size of plain on entry and L on return.
 * Trailing spaces of the password come back: the padding goes by L alone. It fails, leaving
 * plain "" and *plainLen 0, when text is NULL or not exactly the encoder's shape (lower-case
 * hex, as many cipher digits as L pads to), when L and the NUL do not fit the size, and when
 * keyPhrase is NULL. A NULL plain or plainLen, or a size of 0, writes nothing to plain. A wrong
 * key phrase is not detected: it yields L bytes of noise.
 * Always returns 0; a failure shows only as *plainLen 0. Wiping the clear text is the caller's. */
TESSA_EXPORT int nortel_decode(const char *text, int textLen, unsigned char *plain, uint32_t *plainLen,
                               const char *keyPhrase);
/* nortel_enc_password encodes srcLen bytes of src under the build's key phrase and copies the
 * text and its NUL into dst, of dstLen bytes.
 * Returns 0; -1 when src or dst is NULL or srcLen is 0 or less; -2 when the text and its NUL do
 * not fit dstLen or the codec's 128-byte field (srcLen above 55). On -1 and -2 dst is untouched. */
TESSA_EXPORT int nortel_enc_password(const char *src, int srcLen, char *dst, int dstLen);

/* Vendor profile store: one XML file per connection, root <vendor vendorname="nortel"> with the
 * children groupname, gatewayip, grouppasswd (the codec text) and username. Directories below
 * the home are opened without following a link, and so is the profile itself; a directory
 * outside the home is opened as given. A save writes a temporary file in the profile's directory
 * (mode 0600, the owner of the profile it replaces, else the real user) and renames it over the
 * path, so a failed or killed save leaves the old profile as it was. */

/* getUserHome: the home directory of the real uid's password-database entry (never $HOME), or
 * NULL when there is none. The text belongs to the C library and lasts until the process's next
 * password-database call. */
TESSA_EXPORT const char *getUserHome(void);
/* nortel_get_profile_location joins the home, "/.quillane/vendorprofiles/" and profileName into
 * the store's static 4096-byte buffer and returns that buffer: never NULL, not to be freed,
 * overwritten by the next call. It holds "", which every store call refuses, when profileName
 * is NULL, contains "/", is "." or "..", or is a temporary file's name (".<name>.tmp-XXXXXX"), when
 * there is no home, and when the whole would pass 4095 characters. */
TESSA_EXPORT char *nortel_get_profile_location(const char *profileName);
/* nortel_rewrite_profile writes a new profile at path, used as given: groupname; gatewayip only
 * when gatewayIp is not NULL ("" gives an empty element); grouppasswd, the codec text of the
 * clear groupPassword. No username is written: a stored one is gone until the next update.
 * Returns 0 once saved. Returns -1, with no message and the file untouched, when path is NULL or
 * empty or its last component is ".", "..", too long or a temporary file's name; groupName is
 * NULL, empty or holds a space (0x20); groupPassword is NULL, empty or longer than 55 bytes;
 * groupName or gatewayIp is no text a profile can hold (shortest-form UTF-8 of XML characters);
 * the directory cannot be reached; the profile would be larger than 8 KB (8192 bytes, the most a
 * profile may hold); or the save fails.
 * Sets libxml2's process-wide xmlKeepBlanksDefault(0). */
TESSA_EXPORT int nortel_rewrite_profile(const char *path, const char *groupName, const char *groupPassword,
                                        const char *gatewayIp);
/* nortel_read_profile copies the root's direct children groupname, grouppasswd (the codec text,
 * never the clear password) and username of the profile at path into the caller's fields of
 * 128 bytes each (the command-line plug-in's; tessa::profile::read takes another size). A value
 * is cut to 127 characters; of repeated elements the last wins; a field whose element is absent
 * keeps what it held, and a NULL field is skipped. Other elements are ignored.
 * Returns 0. Returns -1 with the fields untouched when path is no regular file reached without
 * a link, is larger than 8 KB (8192 bytes; never read past that), or does not parse: show_error_message("Could not XML parse the profile"); or when the
 * root is not `vendor`: the line "Nortel plugin: Root element not found" on standard output,
 * then show_error_message("Bad Profile!").
 * A success ends with xmlCleanupGlobals and xmlCleanupParser: no other libxml2 work may be under
 * way in the process. */
TESSA_EXPORT int nortel_read_profile(const char *path, char *groupName, char *groupPassword, char *userName);
/* nortel_profile_update_user stores userName as text ("&" and "<" come back as given) in every
 * direct username child of the profile at path, or in a new one appended to the root when there
 * is none, and saves the profile over the old one, keeping its owner.
 * Returns 0 once saved. Returns -1 when the profile cannot be opened, is larger than 8 KB, or does
 * not parse: show_error_message("Could not parse the XML profile"); when its root is not `vendor`: the line
 * "nortel plugin .. root element not found" on standard output, then
 * show_error_message("Bad Profile !!"); and with no message, the old profile intact, when
 * userName is NULL or no text a profile can hold, the profile would grow past 8 KB, or the save
 * fails.
 * xmlCleanupGlobals and xmlCleanupParser follow every parse whose root is `vendor`. */
TESSA_EXPORT int nortel_profile_update_user(const char *path, const char *userName);

/* Admin-port payload writers. Each writes its fixed-size payload at out, which the caller has
 * zero-filled (every caller passes the inside of a 2048-byte message buffer); capacity is not
 * consulted. Integers are in host byte order. A NULL out ends the process through the C
 * library's assertion report "out != ((void *)0)", in every build type; outLen must not be NULL. */

/* nortel_get_vendor_private_data writes the 20-byte ADMIN_GET_VENDOR_PRIV_DATA payload
 * (u16 1, u32 6, "nortel" without NUL, u32 4, u32 1), stores 20 in *outLen and returns 0. */
TESSA_EXPORT int nortel_get_vendor_private_data(unsigned char *out, int capacity, int *outLen);
/* nortel_admin_replace_sainfo writes the non-zero fields of the 1168-byte ADMIN_REPLACE_SAINFO
 * payload: four identities of 260 bytes, each a u32 type and two 128-byte IPv4 socket
 * addresses (type 1 with first; type 7, 0.0.0.0 to 255.255.255.255; type 1 with second; type 7
 * again), then a 128-byte socket address with third. Bytes it does not write must already be
 * zero. Stores 1168 in *outLen and returns 0. */
TESSA_EXPORT int nortel_admin_replace_sainfo(unsigned char *out, int capacity, int *outLen, uint32_t first,
                                             uint32_t second, uint32_t third);
/* byte_dump prints "<label>: ", count bytes of data as upper-case hex pairs and a line end on
 * standard output; no bytes for a count of 0 or less. */
TESSA_EXPORT void byte_dump(const char *label, const unsigned char *data, int count);

/* The failure reporter, supplied by the plug-in the core is linked into; the store passes fixed
 * texts. The command-line plug-in writes the text to standard error as it is (no line end) and
 * returns the count written, negative on an output error. The graphical plug-in shows it, cut
 * to 1023 characters, in a modal error dialog over the host's main window, returns once the
 * user has closed it, and returns 0. */
int show_error_message(const char *format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
