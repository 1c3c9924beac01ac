/*
 * Reads and writes the mail settings of one mailbox section, and checks the extra, read-only keys
 * of ENV, turning texts it cannot use into sentences for the user. Each key gets its name and its
 * default through Setting(id). MailboxKeys and MailboxWriter send each key to ENV or to the
 * mailbox's section by IsSharedSetting, so one read function and one write function serve every
 * mailbox. ReadMailSettings quietly turns a bad port, security or enum text into its default.
 * ReadExtraSettings reads the same keys again, from ENV only, just to report them.
 */
#include "core/settings/SettingsFile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/files/ProfileFile.h"
#include "core/settings/SettingsKeys.h"
#include "crypt/PasswordCipher.h"
#include "jtext/ascii.h"

namespace {

// Reads from ENV every time, whatever mailbox is meant; the extra settings and the checks of
// ReadExtraSettings use it.
std::string Read(const core::ProfileFile& profile, SettingId id) {
    const auto& key = Setting(id);
    return profile.ReadString(kSettingsSection, key.name, key.defaultValue);
}

// The keys of one mailbox: its own in its section, the shared ones in ENV.
class MailboxKeys {
public:
    // The reader keeps references, so the profile and the text behind `section` must outlive it.
    MailboxKeys(const core::ProfileFile& profile, std::string_view section)
        : profile_(profile), section_(section) {}
    // A shared key comes from ENV even when `section` names another mailbox, so a further mailbox
    // sees the first one's destinations and notification choice. For section ENV, both branches
    // read from the same place.
    std::string operator()(SettingId id) const {
        const auto& key = Setting(id);
        return profile_.ReadString(IsSharedSetting(id) ? kSettingsSection : section_, key.name,
                                   key.defaultValue);
    }

private:
    const core::ProfileFile& profile_;
    std::string_view section_;
};

// Writes one mailbox's keys: in ENV every key, in a further mailbox's
// section its own keys alone, since the shared ones are ENV's.
class MailboxWriter {
public:
    MailboxWriter(core::ProfileFile& profile, std::string_view section)
        : profile_(profile), section_(section) {}
    void operator()(SettingId id, std::string_view value) {
        // In ENV every key is written, so the first mailbox also carries the shared values. In any
        // other section the shared keys are skipped, and the values already in ENV stay as they
        // are.
        if (section_ == kSettingsSection || !IsSharedSetting(id)) {
            profile_.WriteString(section_, Setting(id).name, value);
        }
    }
    // Left out of a file that does not have it yet while it holds the default.
    void UnlessDefault(SettingId id, std::string_view value) {
        // The file is taken not to hold this value, so getting it back from ReadString means the
        // key is absent. For example, a POP3 mailbox whose file has no PROTOCOL key stays without
        // it. Switching to IMAP writes PROTOCOL=IMAP, and switching back then writes POP3, because
        // the key is now present.
        constexpr std::string_view kAbsent = "\x01";
        const bool present = profile_.ReadString(section_, Setting(id).name, kAbsent) != kAbsent;
        if (present || value != Setting(id).defaultValue) {
            (*this)(id, value);
        }
    }

private:
    core::ProfileFile& profile_;
    std::string_view section_;
};

// Listed in the order of MailSettings::destinations, so index i pairs SEND<i+1> with
// destinations[i].
constexpr std::array<SettingId, 5> kDestinationKeys = {
    SettingId::Send1, SettingId::Send2, SettingId::Send3, SettingId::Send4, SettingId::Send5};

// A value quoted in a message only when it is plain ASCII: the messages are
// UTF-8 and the file's bytes are Shift_JIS.
std::string Quoted(std::string_view value) {
    // A value that is longer than 40 bytes or holds a byte outside printable ASCII is left out of
    // the message rather than quoted. For example, "abc" gives 「abc」 and an empty value gives 「」.
    const bool plain = value.size() <= 40 && std::all_of(value.begin(), value.end(), [](char c) {
                           return c >= 0x20 && c <= 0x7E;
                       });
    return plain ? "「" + std::string(value) + "」" : std::string();
}

// Decimal digits alone, from `least` to `most`.
std::optional<int> ParseNumber(std::string_view text, int least, int most) {
    // Signs and blanks fail the digit test. The length limit, taken from the digits of `most`,
    // keeps stoi from overflowing. For most = 65535, "99999" reaches stoi and is then refused by
    // the range check, while "000001" (six characters) is refused before stoi.
    if (text.empty() || text.size() > std::to_string(most).size() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int number = std::stoi(std::string(text));
    return (number >= least && number <= most) ? std::optional<int>(number) : std::nullopt;
}

std::optional<int> ParsePort(std::string_view text) {
    return ParseNumber(text, 1, 65535);
}

// This only reports a problem. PortOr reads the value again, with the same ParsePort test and the
// same default.
void ReadPort(const core::ProfileFile& profile, SettingId id, std::vector<std::string>& problems) {
    const std::string text = Read(profile, id);
    if (ParsePort(text)) {
        return;
    }
    const auto& key = Setting(id);
    problems.push_back("設定ファイルの " + std::string(key.name) + Quoted(text) +
                       " はポート番号 (1～65535) ではありません. 既定の " +
                       std::string(key.defaultValue) + " を使います.");
}

// For example, a POP3PORT of "0" or "abc" gives DefaultNumber of "110", which is 110. An absent
// key gives its default text, which parses to the same number.
int PortOr(const MailboxKeys& read, SettingId id) {
    return ParsePort(read(id)).value_or(DefaultNumber(id));
}

ConnectionSecurity SecurityOr(const MailboxKeys& read, SettingId id) {
    // The default text of each security key must parse, because the result of ParseSecurity on it
    // is dereferenced without a check.
    return ParseSecurity(read(id)).value_or(*ParseSecurity(Setting(id).defaultValue));
}

void ReadSecurity(const core::ProfileFile& profile, SettingId id,
                  std::vector<std::string>& problems) {
    const std::string text = Read(profile, id);
    if (!ParseSecurity(text)) {
        problems.push_back("設定ファイルの " + std::string(Setting(id).name) + Quoted(text) +
                           " は接続の保護 (SSL/TLS, STARTTLS, NONE) ではありません. 既定の " +
                           std::string(Setting(id).defaultValue) + " を使います.");
    }
}

// On a bad text, `passes` keeps the value it came in with. The 3 in the message is written out by
// hand, so it has to match the TROUBLEPASSES default in the key table.
void ReadTroublePasses(const core::ProfileFile& profile, int& passes,
                       std::vector<std::string>& problems) {
    const std::string text = Read(profile, SettingId::TroublePasses);
    if (const auto value = ParseNumber(text, 1, 1000)) {
        passes = *value;
        return;
    }
    problems.push_back("設定ファイルの TROUBLEPASSES" + Quoted(text) +
                       " は 1～1000 の回数ではありません. 既定の 3 を使います.");
}

// Zero is accepted here, unlike TROUBLEPASSES. The 20 in the message is written out by hand and
// has to match the DELETELIMIT default.
void ReadDeleteLimit(const core::ProfileFile& profile, int& limit,
                     std::vector<std::string>& problems) {
    const std::string text = Read(profile, SettingId::DeleteLimit);
    if (const auto value = ParseNumber(text, 0, 100000)) {
        limit = *value;
        return;
    }
    problems.push_back("設定ファイルの DELETELIMIT" + Quoted(text) +
                       " は 0～100000 の件数ではありません. 既定の 20 を使います.");
}

constexpr std::array<std::pair<NotifyBy, std::string_view>, 3> kNotifyByTexts = {
    {{NotifyBy::Mail, "MAIL"}, {NotifyBy::Desktop, "DESKTOP"}, {NotifyBy::Both, "BOTH"}}};

// The match is exact and case-sensitive, unlike ParseAuthMethod, so "mail" is refused and
// ReadMailSettings falls back to MAIL.
std::optional<NotifyBy> ParseNotifyBy(std::string_view text) {
    for (const auto& [value, name] : kNotifyByTexts) {
        if (text == name) {
            return value;
        }
    }
    return std::nullopt;
}

std::string_view NotifyByText(NotifyBy value) {
    for (const auto& [candidate, name] : kNotifyByTexts) {
        if (candidate == value) {
            return name;
        }
    }
    return "MAIL";
}

// This is how the file keeps a ticked box: "1" when ticked, an empty value when not. The empty
// value reads back as false, because only "1" counts as ticked.
std::string_view Flag(bool on) {
    return on ? "1" : "";
}

}  // namespace

// The ports are derived from the chosen security through UsualPort rather than written out, so
// changing the security here also moves the port.
MailSettings NewInstallationSettings() {
    MailSettings settings;
    settings.pop3Security = ConnectionSecurity::SslTls;
    settings.pop3Port = UsualPort(MailService::Pop3, settings.pop3Security);
    settings.smtpSecurity = ConnectionSecurity::StartTls;
    settings.smtpPort = UsualPort(MailService::Smtp, settings.smtpSecurity);
    settings.smtpAuth = true;
    settings.notifyBy = NotifyBy::Both;
    settings.closeToTray = true;
    settings.useKeyring = true;
    return settings;
}

int IntervalIndexOf(std::string_view value) {
    const auto found = std::find(kIntervalItems.begin(), kIntervalItems.end(), value);
    return found == kIntervalItems.end() ? kDefaultIntervalIndex
                                         : static_cast<int>(found - kIntervalItems.begin());
}

MailSettings ReadMailSettings(const core::ProfileFile& profile) {
    return ReadMailSettings(profile, kSettingsSection);
}

MailSettings ReadMailSettings(const core::ProfileFile& profile, std::string_view section) {
    const MailboxKeys read(profile, section);
    MailSettings settings;
    settings.smtpServer = read(SettingId::Smtp);
    settings.pop3Server = read(SettingId::Pop3);
    settings.userId = read(SettingId::Id);
    settings.userName = read(SettingId::Name);
    settings.mailAddress = read(SettingId::Mail);
    settings.popBeforeSmtp = read(SettingId::Pbs) == "1";
    for (std::size_t i = 0; i < kDestinationKeys.size(); ++i) {
        settings.destinations[i] = read(kDestinationKeys[i]);
    }
    // Going through the index turns an unknown interval into the default item, so stoi gets one of
    // the listed item texts and never the raw text from the file.
    const std::string_view item =
        kIntervalItems[static_cast<std::size_t>(IntervalIndexOf(read(SettingId::Interval)))];
    settings.intervalMinutes = std::stoi(std::string(item));
    settings.pop3Security = SecurityOr(read, SettingId::Pop3Security);
    settings.pop3Port = PortOr(read, SettingId::Pop3Port);
    settings.useApop = read(SettingId::Apop) == "1";
    settings.smtpSecurity = SecurityOr(read, SettingId::SmtpSecurity);
    settings.smtpPort = PortOr(read, SettingId::SmtpPort);
    settings.smtpAuth = read(SettingId::SmtpAuth) == "1";
    settings.smtpAuthSameAsPop3 = read(SettingId::SmtpAuthSame) == "1";
    settings.smtpUserId = read(SettingId::SmtpId);
    // An unknown text falls back silently here. ReadExtraSettings reports it, but only for ENV.
    settings.notifyBy = ParseNotifyBy(read(SettingId::NotifyBy)).value_or(NotifyBy::Mail);
    settings.closeToTray = read(SettingId::CloseToTray) == "1";
    settings.healthMail = read(SettingId::HealthMail) == "1";
    settings.authMethod =
        ParseAuthMethod(read(SettingId::AuthMethod)).value_or(AuthMethod::Password);
    settings.oauthClientId = read(SettingId::OAuthClientId);
    settings.oauthCustom.authorizationUrl = read(SettingId::OAuthAuthorizationUrl);
    settings.oauthCustom.tokenUrl = read(SettingId::OAuthTokenUrl);
    settings.oauthCustom.scopes = read(SettingId::OAuthScopes);
    // Any text other than keyring, in any ASCII case, means FILE. PROTOCOL works the same way:
    // anything other than imap means POP3.
    settings.useKeyring = jtext::AsciiLower(read(SettingId::SecretStore)) == "keyring";
    settings.protocol = jtext::AsciiLower(read(SettingId::Protocol)) == "imap" ? MailProtocol::Imap
                                                                               : MailProtocol::Pop3;
    settings.folder = read(SettingId::Folder);
    // An empty FOLDER also falls back to its default, unlike the other text keys, which keep an
    // empty value.
    if (settings.folder.empty()) {
        settings.folder = Setting(SettingId::Folder).defaultValue;
    }
    return settings;
}

void WriteMailSettings(core::ProfileFile& profile, const MailSettings& settings) {
    WriteMailSettings(profile, settings, kSettingsSection);
}

void WriteMailSettings(core::ProfileFile& profile, const MailSettings& settings,
                       std::string_view section) {
    MailboxWriter write(profile, section);
    write(SettingId::Smtp, settings.smtpServer);
    write(SettingId::Pop3, settings.pop3Server);
    write(SettingId::Id, settings.userId);
    write(SettingId::Name, settings.userName);
    write(SettingId::Mail, settings.mailAddress);
    write(SettingId::Pbs, settings.popBeforeSmtp ? "1" : "");
    for (std::size_t i = 0; i < kDestinationKeys.size(); ++i) {
        write(kDestinationKeys[i], settings.destinations[i]);
    }
    write(SettingId::Interval, std::to_string(settings.intervalMinutes));
    write(SettingId::Pop3Port, std::to_string(settings.pop3Port));
    write(SettingId::Pop3Security, SecurityText(settings.pop3Security));
    write(SettingId::Apop, Flag(settings.useApop));
    write(SettingId::SmtpPort, std::to_string(settings.smtpPort));
    write(SettingId::SmtpSecurity, SecurityText(settings.smtpSecurity));
    write(SettingId::SmtpAuth, Flag(settings.smtpAuth));
    // Absent means ticked: written as "0" when unticked.
    write(SettingId::SmtpAuthSame, settings.smtpAuthSameAsPop3 ? "1" : "0");
    write(SettingId::SmtpId, settings.smtpUserId);
    write(SettingId::NotifyBy, NotifyByText(settings.notifyBy));
    write(SettingId::CloseToTray, Flag(settings.closeToTray));
    write(SettingId::HealthMail, Flag(settings.healthMail));
    write(SettingId::AuthMethod, AuthMethodText(settings.authMethod));
    write(SettingId::OAuthClientId, settings.oauthClientId);
    write(SettingId::OAuthAuthorizationUrl, settings.oauthCustom.authorizationUrl);
    write(SettingId::OAuthTokenUrl, settings.oauthCustom.tokenUrl);
    write(SettingId::OAuthScopes, settings.oauthCustom.scopes);
    write(SettingId::SecretStore, settings.useKeyring ? "KEYRING" : "FILE");
    write.UnlessDefault(SettingId::Protocol,
                        settings.protocol == MailProtocol::Imap ? "IMAP" : "POP3");
    write.UnlessDefault(SettingId::Folder, settings.folder);
}

ExtraSettingsReading ReadExtraSettings(const core::ProfileFile& profile) {
    ExtraSettingsReading reading;
    auto& values = reading.values;
    // Ports and security are checked only in ENV, so a bad value in a further mailbox's section is
    // replaced by its default without any message.
    ReadPort(profile, SettingId::Pop3Port, reading.problems);
    ReadPort(profile, SettingId::SmtpPort, reading.problems);
    ReadSecurity(profile, SettingId::Pop3Security, reading.problems);
    ReadSecurity(profile, SettingId::SmtpSecurity, reading.problems);
    values.passwordKey = Read(profile, SettingId::PasswordKey);
    values.passwordIv = Read(profile, SettingId::PasswordIV);
    // The key and vector are kept as found, even when unusable. Their problem travels inside
    // passwordFileKey and is added to the list last, after every other sentence.
    values.passwordFileKey = ParsePasswordKey(values.passwordKey, values.passwordIv);
    values.publisherName = Read(profile, SettingId::PublisherName);
    values.publisherUrl = Read(profile, SettingId::PublisherURL);
    ReadTroublePasses(profile, values.troublePasses, reading.problems);
    ReadDeleteLimit(profile, values.deleteLimit, reading.problems);
    if (const std::string text = Read(profile, SettingId::NotifyBy); !ParseNotifyBy(text)) {
        reading.problems.push_back("設定ファイルの NOTIFYBY" + Quoted(text) +
                                   " は通知の方法 (MAIL, DESKTOP, BOTH) ではありません. 既定の "
                                   "MAIL を使います.");
    }
    if (const std::string text = Read(profile, SettingId::AuthMethod); !ParseAuthMethod(text)) {
        reading.problems.push_back(
            "設定ファイルの AUTHMETHOD" + Quoted(text) +
            " は認証方式 (PASSWORD, MICROSOFT, GOOGLE, CUSTOM) ではありません. "
            "既定の PASSWORD を使います.");
    }
    if (const auto& problem = values.passwordFileKey.problem) {
        reading.problems.push_back(*problem);
    }
    return reading;
}

// The key text is stored even when empty, and the vector is parsed only for a non-empty key. An
// invalid vector leaves key.iv unset by this call and sets the problem, which
// PasswordCipherProblem later returns.
core::PasswordFileKey ParsePasswordKey(std::string_view keyText, std::string_view ivText) {
    core::PasswordFileKey key;
    key.text = keyText;
    if (keyText.empty()) {
        key.problem = "設定ファイルの PasswordKey が空です. 保存されたパスワードは使えません.";
        return key;
    }
    try {
        key.iv = cipher::ParsePasswordIV(ivText);
    } catch (const std::invalid_argument&) {
        key.problem = "設定ファイルの PasswordIV" + Quoted(ivText) +
                      " は 16 桁の 16 進数ではありません. 保存されたパスワードは使えません.";
    }
    return key;
}

std::optional<std::string> PasswordCipherProblem(const ExtraSettings& settings) {
    return settings.passwordFileKey.problem;
}

// These are the fields of MailSettings whose keys IsSharedSetting marks as shared. When a key is
// added to either list, this function has to be kept in step.
void CopySharedSettings(const MailSettings& from, MailSettings& to) {
    to.destinations = from.destinations;
    to.notifyBy = from.notifyBy;
    to.closeToTray = from.closeToTray;
    to.healthMail = from.healthMail;
    to.useKeyring = from.useKeyring;
}

// This writes into an empty ProfileFile, so UnlessDefault leaves out PROTOCOL and FOLDER while
// they hold their defaults, and the text matches what a new file would hold.
std::string MailSettingsFileText(const MailSettings& settings) {
    core::ProfileFile fresh;
    WriteMailSettings(fresh, settings);
    return fresh.Text();
}
