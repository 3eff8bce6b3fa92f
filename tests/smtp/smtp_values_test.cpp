// SMTP's properties as stored, without a server: folding and stuffing at store time, the
// 16-bit values, Reset, and the defaults.
#include <gtest/gtest.h>

#include <string>

#include "smtp_client.h"

namespace tessaro::test {
namespace {

// Conversion happens on writing, so reading a property back returns the stored form and not the
// host's text.
TEST(SmtpValues, HeaderValuesAreFoldedAndBodyTextStuffedWhenStored) {
    SmtpClient smtp;
    std::string subject(60, 's');
    subject += " tail, and more words after the fold width";
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_SUBJECT, "line\r\nbreak"), 0);
    // CR and LF each become a blank, so a header value can't start a new header line.
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SUBJECT), "line  break");
    // The 60 letters contain no blank, so the break can't fall within 20 characters and moves to
    // the first blank after them. The 68 characters compared below are 60 letters, 3 for the break
    // and tab, and 5 for "tail,".
    ASSERT_EQ(smtp.Set(TESSARO_SMTP_MAX_HEADER_LENGTH, 20), 0);
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_SUBJECT, subject), 0);
    // The blank after the first width - 1 characters gives way to the break.
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_SUBJECT).substr(0, 68), std::string(60, 's') + "\r\n\ttail,");
    // Width 0 stores unfolded; values already stored are not refolded.
    ASSERT_EQ(smtp.Set(TESSARO_SMTP_MAX_HEADER_LENGTH, 0), 0);
    EXPECT_NE(smtp.Str(TESSARO_SMTP_SUBJECT).find('\t'), std::string::npos);
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_TO, subject), 0);
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_TO), subject);
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_BODY_TEXT, ".one\n.\nthree"), 0);
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_BODY_TEXT), "..one\r\n..\r\nthree");
    // Plain values stay as written.
    ASSERT_EQ(smtp.SetText(TESSARO_SMTP_OTHER_HEADERS, "X-A: 1\r\n"), 0);
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_OTHER_HEADERS), "X-A: 1\r\n");
}

// Reset works without a connection. The message properties are emptied, while connection settings
// such as the hello domain survive for the next message.
TEST(SmtpValues, ResetClearsTheMessageAndKeepsTheRest) {
    SmtpClient smtp;
    const int message[] = {TESSARO_SMTP_FROM,      TESSARO_SMTP_TO,
                           TESSARO_SMTP_CC,        TESSARO_SMTP_BCC,
                           TESSARO_SMTP_DATE,      TESSARO_SMTP_SUBJECT,
                           TESSARO_SMTP_REPLY_TO,  TESSARO_SMTP_OTHER_HEADERS,
                           TESSARO_SMTP_BODY_TEXT, TESSARO_SMTP_ATTACHED_FILE};
    for (int id : message) ASSERT_EQ(smtp.SetText(id, "value"), 0);
    smtp.SetText(TESSARO_SMTP_HELLO_DOMAIN, "kept.example");
    ASSERT_EQ(smtp.Action(TESSARO_SMTP_ACTION_RESET), 0);
    for (int id : message) EXPECT_EQ(smtp.Str(id), "") << id;
    EXPECT_EQ(smtp.Str(TESSARO_SMTP_HELLO_DOMAIN), "kept.example");
}

TEST(SmtpValues, DefaultsAndTable) {
    SmtpClient smtp;
    // A true value is -1 held in 16 bits and read back unsigned, which gives 65535; the write of
    // -1 further down reads back the same.
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_USE_EXTENDED_HELLO), 65535);
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_REMOTE_PORT), 25);
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_MAX_HEADER_LENGTH), 72);
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_SOCKET_HANDLE), -1);
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_ACTION), 0);
    // The command property triggers a send when written; reading it gives 0 and does nothing.
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_COMMAND), 0);
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_WINSOCK_FIRST + TESSARO_WINSOCK_LOADED), 1);
    // ServerReply can be read but not written, and a write is answered like an unknown id.
    EXPECT_EQ(smtp.Set(TESSARO_SMTP_SERVER_REPLY, 0), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(smtp.Set(27, 0), TESSARO_UNKNOWN_PROPERTY);
    EXPECT_EQ(smtp.Set(TESSARO_SMTP_USE_EXTENDED_HELLO, -1), 0);
    EXPECT_EQ(smtp.Get(TESSARO_SMTP_USE_EXTENDED_HELLO), 65535);
    EXPECT_EQ(smtp.Action(11), 0);
    // Interrupt and Disconnect succeed when there is nothing to stop or close, so a host may call
    // them without checking first.
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_INTERRUPT), 0);
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_DISCONNECT), 0);
    // Connecting needs a host.
    EXPECT_EQ(smtp.Action(TESSARO_SMTP_ACTION_CONNECT), 102);
    EXPECT_EQ(smtp.Error(), "The RemoteHost address is invalid (0.0.0.0).");
}

}  // namespace
}  // namespace tessaro::test
