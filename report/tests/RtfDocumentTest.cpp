/*
 * Checks what CreateRtfDocument returns, writes and leaves behind, against real files in a
 * temporary folder. The fixture makes a new folder for each test; a test puts picture files in it,
 * calls Create, then compares the returned message, the bytes of Pivex.rtf, the path in
 * currentFilePath_ and sometimes the list of folder entries. Expected documents are put together
 * from kHeader, Field and Picture, with the lines between entries spelled out in place. Tests that
 * need permission bits to count run the call in a child process through WithoutRoot.
 */
#include "report/RtfDocument.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Failure.h"
#include "tests/support/TestJpeg.h"

namespace pivex::report {
namespace {

namespace fs = std::filesystem;

// Ends inside two open groups, the document's and the `{\f1\fs28 ` one, which the closing `}}` of
// each expected document ends. It has no line break, so the first entry follows it on the same
// line, without a `\par`.
const std::string kHeader =
    R"({\rtf1\ansi\deff0{\fonttbl{\f0\froman\fcharset0 Times New Roman;}{\f1)"
    R"(\fswiss Arial;}}\paperw11906\paperh16838\margl1600\margr1600\margt567\margb993 )"
    R"(\deftab708\widowctrl\ftnbj\aenddoc\hyphhotz425\formshade\viewkind1\viewscale100)"
    R"(\pgbrdrhead\pgbrdrfoot \fet0\sectd\linex0\headery709\footery709\colsx0\endnhere)"
    R"(\sectdefaultcl {\*\pnseclvl1\pnucrm\pnstart1\pnindent720\pnhang{\pntxta .}}\pard)"
    R"(\plain \widctlpar\adjustright \fs20\lang1036\cgrid {\f1\fs28 )";

// The `xx` stands for a two-digit number and the extension gives way to .jpg: number 1 is
// RgECRAN01.jpg.
const std::string kPattern = "RgECRANxx.BMP";

// `name` goes in as it is, so a caller passes it already escaped for RTF. The space at the end
// belongs to the entry, as in `2 ` for a missing number; Picture has none.
std::string Field(const std::string& name) {
  return R"({{\field\fldpriv{\*\fldinst{\\import )" + name + R"(}}{\fldrslt }}} )";
}

// A picture held in the document: its sizes, then its bytes.
std::string Picture(const std::string& sizes, const std::vector<std::uint8_t>& jpeg) {
  return R"({\pict\jpegblip)" + sizes + testsupport::HexLines(jpeg) + "}";
}

// Splits at each CR LF and drops it. A document that ends without one fails the test, as the rest
// after the last break would otherwise be lost unseen.
std::vector<std::string> Lines(const std::string& document) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = document.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    lines.push_back(document.substr(start, end - start));
  }
  EXPECT_EQ(start, document.size()) << "the last line lacks its CR LF";
  return lines;
}

class RtfDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the name has to be in a writable string and
    // is copied to dir_ only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "pivex-report-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    documentPath_ = dir_ + "/Pivex.rtf";
  }
  void TearDown() override {
    std::error_code ignored;
    // A test may have taken rights from the document. Errors are ignored because many tests end
    // without one.
    fs::permissions(documentPath_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }

  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before the next step reads it.
  void Write(const std::string& name, const std::string& bytes = "x") const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string.
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Folders count as well as files, so comparing the whole set also shows a temporary file left
  // behind.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    Write(name, std::string(bytes.begin(), bytes.end()));
  }
  std::string Create(const std::string& pattern = kPattern,
                     DocumentPictures pictures = DocumentPictures::kImported) {
    return CreateRtfDocument(true, dir_, pattern, currentFilePath_, pictures);
  }

  std::string dir_;
  std::string documentPath_;
  // A start value that is no path, so a test can tell that the call did not set it.
  std::string currentFilePath_ = "unchanged";
};

TEST(RtfDocumentHeader, HasItsLength) {
  // Guards the literal above, joined from six raw pieces, against a character lost or added at a
  // seam.
  EXPECT_EQ(kHeader.size(), 447u);
}

// The files present in the folder and the document they give: a line per
// number up to the last cropped JPEG, the field where its file is a JPEG,
// the number alone where it is missing or no JPEG file.
TEST_F(RtfDocumentTest, FilesPresentGiveTheirDocument) {
  const struct {
    std::vector<std::string> files;  // a name ending in "/" is a folder
    std::string document;
    // The file that currentFilePath_ must name afterwards. In the third case it is number 2:
    // neither a .bmp file nor a folder called RgECRAN06.jpg makes the document longer.
    std::string last;
  } cases[] = {
      {{"RgECRAN01.jpg", "RgECRAN03.jpg"},
       // The whole text once, byte for byte.
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss "
       "Arial;}}\\paperw11906\\paperh16838\\margl1600\\margr1600\\margt567\\margb993 "
       "\\deftab708\\widowctrl\\ftnbj\\aenddoc\\hyphhotz425\\formshade\\viewkind1\\viewscale100"
       "\\pgbrdrhead\\pgbrdrfoot \\fet0\\sectd\\linex0\\headery709\\footery709\\colsx0\\endnhere"
       "\\sectdefaultcl {\\*\\pnseclvl1\\pnucrm\\pnstart1\\pnindent720\\pnhang{\\pntxta .}}\\pard"
       "\\plain \\widctlpar\\adjustright \\fs20\\lang1036\\cgrid {\\f1\\fs28 "
       "{{\\field\\fldpriv{\\*\\fldinst{\\\\import RgECRAN01.jpg}}{\\fldrslt }}} \r\n"
       "\\par\r\n"
       "\\par 2 \r\n"
       "\\par\r\n"
       "\\par {{\\field\\fldpriv{\\*\\fldinst{\\\\import RgECRAN03.jpg}}{\\fldrslt }}} \r\n"
       "\\par\r\n"
       "\\par }}\r\n",
       "RgECRAN03.jpg"},
      {{"RgECRAN01.jpg"},
       kHeader + Field("RgECRAN01.jpg") + "\r\n\\par\r\n\\par }}\r\n",
       "RgECRAN01.jpg"},
      {{"RgECRAN02.jpg", "RgECRAN05.bmp", "RgECRAN06.jpg/"},
       kHeader + "1 \r\n\\par\r\n\\par " + Field("RgECRAN02.jpg") + "\r\n\\par\r\n\\par }}\r\n",
       "RgECRAN02.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    // Each case needs an empty folder: RgECRAN03.jpg left from the first case would stretch the
    // second document to three entries.
    TearDown();
    SetUp();
    for (const std::string& name : c.files) {
      if (name.back() == '/') {
        fs::create_directory(dir_ + "/" + name);
      } else {
        Write(name);
      }
    }
    EXPECT_EQ(Create(), "le fichier créé : " + dir_ + "/Pivex.rtf");
    EXPECT_EQ(Read(documentPath_), c.document);
    EXPECT_EQ(currentFilePath_, dir_ + "/" + c.last);
  }
}

TEST_F(RtfDocumentTest, OnlyNumberNinetyNineGivesNinetyEightNumbersFirst) {
  Write("RgECRAN99.jpg");
  Create();
  const std::vector<std::string> lines = Lines(Read(documentPath_));
  // Each of the 99 numbers takes two lines, its entry and a bare `\par`, and one closing line
  // follows: 2 * 99 + 1 = 199. Entry n is at index 2n - 2, so number 99 is at 196. A wrong count
  // stops the test here, before the indexing below could run past the end.
  ASSERT_EQ(lines.size(), 199u);
  EXPECT_EQ(lines[0], kHeader + "1 ");
  for (int n = 2; n <= 98; ++n) {
    EXPECT_EQ(lines[2 * n - 2], "\\par " + std::to_string(n) + " ");
  }
  for (int n = 1; n <= 99; ++n) EXPECT_EQ(lines[2 * n - 1], "\\par");
  EXPECT_EQ(lines[196], "\\par " + Field("RgECRAN99.jpg"));
  EXPECT_EQ(lines[198], "\\par }}");
  EXPECT_EQ(currentFilePath_, dir_ + "/RgECRAN99.jpg");
}

// Calls BuildDocument directly with 3 as the last number, as if a scan had seen files 2 and 3
// before they went. The path still ends on number 3, although that file does not exist.
TEST_F(RtfDocumentTest, AJpegGoneSinceTheScanBecomesItsNumber) {
  Write("RgECRAN01.jpg");
  EXPECT_EQ(BuildDocument(dir_, kPattern, 3, currentFilePath_),
            kHeader + Field("RgECRAN01.jpg") +
                "\r\n\\par\r\n\\par 2 \r\n\\par\r\n\\par 3 \r\n\\par\r\n\\par }}\r\n");
  EXPECT_EQ(currentFilePath_, dir_ + "/RgECRAN03.jpg");
}

TEST_F(RtfDocumentTest, NoSampleReadsAndWritesNothing) {
  Write("RgECRAN01.jpg");
  EXPECT_EQ(CreateRtfDocument(false, dir_, kPattern, currentFilePath_), " Pas de fichier Créer ");
  EXPECT_EQ(currentFilePath_, "unchanged");
  EXPECT_EQ(Entries(), std::set<std::string>{"RgECRAN01.jpg"});
}

TEST_F(RtfDocumentTest, NoCroppedJpegLeavesTheOldDocument) {
  Write("Pivex.rtf", "old");
  Write("RgECRAN01.bmp");
  EXPECT_EQ(Create(), " Pas de fichier fichiers Détourés trouvés ");
  EXPECT_EQ(Read(documentPath_), "old");
  // With nothing found, the path names number 99 though there is no such file, and the scan
  // reports 0 as its number.
  EXPECT_EQ(currentFilePath_, dir_ + "/RgECRAN99.jpg");
  EXPECT_EQ(FindLastCroppedNumber(dir_, kPattern, currentFilePath_), 0);
}

TEST_F(RtfDocumentTest, FileNamesBecomeWindows1252Text) {
  const struct {
    const char* pattern;
    const char* fileName;
    const char* inDocument;
  } cases[] = {
      {"RgÉCRANxx.BMP", "RgÉCRAN01.jpg", "Rg\xC9\x43RAN01.jpg"},
      {"Rg{A}\\Bxx.BMP", "Rg{A}\\B01.jpg", "Rg\\{A\\}\\\\B01.jpg"},
      {"RgΩxx.BMP", "RgΩ01.jpg", "Rg\\u937?01.jpg"},
  };
  for (const auto& c : cases) {
    Write(c.fileName);
    EXPECT_EQ(Create(c.pattern), "le fichier créé : " + dir_ + "/Pivex.rtf");
    EXPECT_EQ(Read(documentPath_), kHeader + Field(c.inDocument) + "\r\n\\par\r\n\\par }}\r\n")
        << c.fileName;
    EXPECT_EQ(currentFilePath_, dir_ + "/" + c.fileName);
    fs::remove(dir_ + "/" + c.fileName);
  }
}

TEST_F(RtfDocumentTest, ASecondRunReplacesTheDocument) {
  Write("RgECRAN01.jpg");
  Create();
  Write("RgECRAN02.jpg");
  Create();
  // The second document holds both entries once, so it replaces the first and is not appended to
  // it.
  EXPECT_EQ(Read(documentPath_), kHeader + Field("RgECRAN01.jpg") + "\r\n\\par\r\n\\par " +
                                     Field("RgECRAN02.jpg") + "\r\n\\par\r\n\\par }}\r\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{"Pivex.rtf", "RgECRAN01.jpg", "RgECRAN02.jpg"}));
}

// The embedded document has the lines of the imported one; an entry whose
// file holds a JPEG picture is that picture, fitted to the page, without a
// field; an empty crop file or a file that is no JPEG keeps the empty field.
TEST_F(RtfDocumentTest, EmbeddedPicturesStandInTheirParagraphs) {
  const std::vector<std::uint8_t> first = testsupport::Jpeg(37, 21),
                                  third = testsupport::Jpeg(1200, 40),
                                  seventh = testsupport::Jpeg(1, 3);
  Write("RgECRAN01.jpg", first);
  Write("RgECRAN03.jpg", third);
  Write("RgECRAN04.jpg", "");
  Write("RgECRAN05.jpg", "pas une image");
  // JPEG bytes under a .bmp name still count as a missing number, so entry 6 is the number alone:
  // the name decides whether there is an entry, the content whether it is a picture or a field.
  Write("RgECRAN06.bmp", first);
  Write("RgECRAN07.jpg", seventh);

  EXPECT_EQ(Create(kPattern, DocumentPictures::kEmbedded),
            "le fichier créé : " + dir_ + "/Pivex.rtf");
  // The goal sizes are 15 units a pixel: 37 by 21 gives 555 by 315. At 1200 pixels that would be
  // 18000, more than the 11906 - 2 * 1600 = 8706 between the margins, so the width becomes 8706
  // and the height 600 * 8706 / 18000 = 290. The 1 by 3 picture comes out as 20 by 60 instead of
  // 15 by 45, still in proportion.
  EXPECT_EQ(Read(documentPath_),
            kHeader + Picture(R"(\picw37\pich21\picwgoal555\pichgoal315)", first) +
                "\r\n\\par\r\n\\par 2 \r\n\\par\r\n\\par " +
                Picture(R"(\picw1200\pich40\picwgoal8706\pichgoal290)", third) +
                "\r\n\\par\r\n\\par " + Field("RgECRAN04.jpg") + "\r\n\\par\r\n\\par " +
                Field("RgECRAN05.jpg") + "\r\n\\par\r\n\\par 6 \r\n\\par\r\n\\par " +
                Picture(R"(\picw1\pich3\picwgoal20\pichgoal60)", seventh) +
                "\r\n\\par\r\n\\par }}\r\n");
  EXPECT_EQ(currentFilePath_, dir_ + "/RgECRAN07.jpg");
  EXPECT_EQ(Entries(),
            (std::set<std::string>{"Pivex.rtf", "RgECRAN01.jpg", "RgECRAN03.jpg", "RgECRAN04.jpg",
                                   "RgECRAN05.jpg", "RgECRAN06.bmp", "RgECRAN07.jpg"}));
}

// What `body` returns when run in a child process that permission bits bind:
// as the user nobody when this process is root.
std::string WithoutRoot(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string result;
    // Groups go first and the user last, since a process that has given up root may no longer
    // change its groups.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0)) {
      result = "cannot become nobody";
    } else {
      try {
        result = body();
      } catch (const engine::Failure& failure) {
        result = std::string("failure: ") + failure.what();
      }
    }
    const bool sent =
        write(channel[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
    // Ends the child at once. Returning would run the rest of the test and TearDown a second time,
    // and exit would flush output buffers copied from the parent.
    _exit(sent ? 0 : 1);
  }
  // While the parent held this end open, the read below would never see the end of the data.
  close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, got);
  close(channel[0]);
  int status = 0;
  // Comes after the reading, so that a child waiting on a full pipe can finish.
  waitpid(child, &status, 0);
  return result;
}

TEST_F(RtfDocumentTest, AnEmbeddedPictureThatCannotBeReadFailsAndKeepsTheOldDocument) {
  Write("Pivex.rtf", "old");
  Write("RgECRAN01.jpg", testsupport::Jpeg(8, 8));
  Write("RgECRAN02.jpg", testsupport::Jpeg(8, 8));
  // The second picture is the unreadable one, so the failure comes when the first has already been
  // accepted.
  const std::string unreadable = dir_ + "/RgECRAN02.jpg";
  fs::permissions(unreadable, fs::perms::none);
  // The folder and the old document are the user's to replace.
  fs::permissions(dir_, fs::perms::all);
  // mkdtemp makes the folder for its owner alone. Without these rights the user nobody would fail
  // on the folder or the document, not on the picture.
  fs::permissions(documentPath_, fs::perms{0666});
  const std::string result = WithoutRoot([&] {
    std::string current;
    return CreateRtfDocument(true, dir_, kPattern, current, DocumentPictures::kEmbedded);
  });
  if (result == "cannot become nobody") GTEST_SKIP() << "root cannot take the user nobody here";
  EXPECT_EQ(result, "failure: Impossible d'ouvrir le fichier " + unreadable);
  EXPECT_EQ(Read(documentPath_), "old");
  EXPECT_EQ(Entries(), (std::set<std::string>{"Pivex.rtf", "RgECRAN01.jpg", "RgECRAN02.jpg"}));
  // The imported document does not read the pictures: it is written.
  EXPECT_EQ(WithoutRoot([&] {
              std::string current;
              return CreateRtfDocument(true, dir_, kPattern, current);
            }),
            "le fichier créé : " + dir_ + "/Pivex.rtf");
  fs::permissions(unreadable, fs::perms::owner_all);
}

TEST_F(RtfDocumentTest, ADocumentThatCannotBeWrittenFails) {
  const struct {
    const char* what;
    void (*prepare)(const std::string& documentPath);
  } cases[] = {
      {"a folder of that name", [](const std::string& path) { fs::create_directory(path); }},
      {"an old document without write permission",
       [](const std::string& path) {
         // The text has to be written before the write permission goes. The folder stays writable,
         // so the failure expected here comes from the old document's own permission.
         std::ofstream(path, std::ios::binary) << "old";
         fs::permissions(path, fs::perms::owner_read | fs::perms::group_read);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    Write("RgECRAN01.jpg");
    c.prepare(documentPath_);
    // SetUp does not reset this, and an empty start shows that the path is set even when the
    // document then fails.
    currentFilePath_.clear();
    try {
      Create();
      ADD_FAILURE() << "no failure";
    } catch (const engine::Failure& failure) {
      EXPECT_STREQ(failure.what(), ("Impossible de créer le fichier " + documentPath_).c_str());
    }
    EXPECT_EQ(Entries(), (std::set<std::string>{"Pivex.rtf", "RgECRAN01.jpg"}));
    // Only the second case has an old document to keep; in the first, the name belongs to a
    // folder.
    if (fs::is_regular_file(documentPath_)) {
      EXPECT_EQ(Read(documentPath_), "old");
    }
    EXPECT_EQ(currentFilePath_, dir_ + "/RgECRAN01.jpg");
  }
}

}  // namespace
}  // namespace pivex::report
