#include "service/configuration.h"

#include "engine/store/temporaryfolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace talo::service
{

namespace
{

const std::string kGood =
    "[Mail]\nServer=smtp://127.0.0.1:9\nFrom=a@example.org\nTo=b@example.org\n";

class Configuration : public testing::Test
{
protected:
    std::optional<MailSettings> read(const std::string &content, mode_t mode = 0600)
    {
        std::ofstream(file()) << content;
        chmod(file().c_str(), mode);
        failure_.clear();
        return readMailSettings(file(), failure_);
    }
    std::string file() const { return folder_.file("talo.conf"); }
    static std::string with(const std::string &what, const std::string &instead)
    {
        std::string content = kGood;
        return content.replace(content.find(what), what.size(), instead);
    }

    TemporaryFolder folder_;
    std::string failure_;
};

} // namespace

TEST_F(Configuration, IsReadInWhateverOrderAndWithBlanks)
{
    const auto mail = read("# ours\n\n; too\n[Other]\nwhatever\n[ Mail ]\r\n To = b@example.org \n"
                           "Password = a = b # c\nUser=talo\nFrom=a@example.org\n"
                           "Server=smtps://mail.example.org:465\n");
    ASSERT_TRUE(mail) << failure_;
    EXPECT_EQ(mail->server, "smtps://mail.example.org:465");
    EXPECT_EQ(mail->from, "a@example.org");
    EXPECT_EQ(mail->to, "b@example.org");
    EXPECT_EQ(mail->user, "talo");
    EXPECT_EQ(mail->password, "a = b # c");
}

TEST_F(Configuration, IsRefusedUnlessAllIsThereAndHasItsForm)
{
    ASSERT_TRUE(read(kGood)) << failure_;
    for (const std::string &content :
         {std::string(), with("Mail", "Post"), with("Server=", "#"), with("smtp:", "http:"),
          with("smtp:", "file:"), with("smtp://127.0.0.1:9", "smtp://"), with("From=", "#"),
          with("To=", "#"), with("To=", "To=x@example.org,"), with("To=", "To=x> SIZE=1 "),
          with("To=b@", "To=b"), with("To=b@", "To=@"), with("To=", "To=\v"),
          with("To=b", "To=\xC3\xA4"), kGood + "To=c@example.org\n", kGood + "Cc=c@example.org\n",
          kGood + "nonsense\n", kGood + std::string(70000, '\n')}) {
        EXPECT_FALSE(read(content)) << content;
        EXPECT_NE(failure_.find(file()), std::string::npos) << failure_;
    }
}

TEST_F(Configuration, DoesNotTellItsPasswordsWhereALineIsWrong)
{
    EXPECT_FALSE(read(kGood + "Pasword=verysecret\n"));
    EXPECT_NE(failure_.find("line 5"), std::string::npos) << failure_;
    EXPECT_EQ(failure_.find("verysecret"), std::string::npos) << failure_;
}

TEST_F(Configuration, IsRefusedWhereOthersCouldHaveWrittenIt)
{
    EXPECT_TRUE(read(kGood, 0644)) << failure_;
    EXPECT_FALSE(read(kGood, 0666));
    EXPECT_NE(failure_.find("everybody may write it"), std::string::npos) << failure_;
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    EXPECT_TRUE(read(kGood, 0600));
    ASSERT_EQ(chown(file().c_str(), 65534, 65534), 0);
    EXPECT_FALSE(readMailSettings(file(), failure_));
    EXPECT_NE(failure_.find("belongs to user 65534"), std::string::npos) << failure_;
}

TEST_F(Configuration, IsAFileAndNothingThatOneCouldWaitFor)
{
    EXPECT_FALSE(readMailSettings(file(), failure_));
    EXPECT_FALSE(readMailSettings(folder_.path(), failure_));
    ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
    EXPECT_FALSE(readMailSettings(file(), failure_));
}

TEST_F(Configuration, NamesTheSourceOfReleases)
{
    const auto source = [this](const std::string &content, mode_t mode = 0600) {
        std::ofstream(file()) << content;
        chmod(file().c_str(), mode);
        failure_.clear();
        return readProgramSource(file(), failure_);
    };
    EXPECT_EQ(source("[Mail]\nSource=x\n[ProgramUpdate]\n Source = https://example.org/a \n"),
              "https://example.org/a");
    EXPECT_EQ(failure_, "");
    for (const char *none : {"", "[Mail]\nSource=x\n", "[ProgramUpdate]\n", "Source=x\n",
                             "[ProgramUpdate]\nSource=\n"}) {
        EXPECT_EQ(source(none), "") << none;
        EXPECT_EQ(failure_, "no update source is configured");
    }
    EXPECT_EQ(source("[ProgramUpdate]\nSource=https://example.org/\n", 0602), "");
    EXPECT_NE(failure_.find("everybody may write it"), std::string::npos);
    unlink(file().c_str());
    EXPECT_EQ(readProgramSource(file(), failure_), "");
    EXPECT_EQ(failure_, "no update source is configured");
}

} // namespace talo::service
