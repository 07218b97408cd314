
namespace {

OptionText Text(const char* ascii) { return OptionText(ascii, ascii + std::strlen(ascii)); }

// POS=CPCL: its words, and its printer.
TEST(CpclPrinter, TheWordsPickIt) {
    const Settings settings = ReadOptions(Text("POS=CPCL WIDTH=576"));
    ASSERT_EQ(settings.Refusal, "");
    EXPECT_EQ(settings.geometry.layout, Layout::Cpcl);
    EXPECT_EQ(settings.geometry.width, 576);
    EXPECT_EQ(settings.geometry.dpi, 203);
    EXPECT_EQ(ReadOptions(Text(GeometryWordsText(settings.geometry).c_str())).geometry, settings.geometry);
    const auto printer = MakeLabelPrinter(settings.geometry);
    EXPECT_NE(dynamic_cast<CpclPrinter*>(printer.get()), nullptr);
    EXPECT_EQ(ReadOptions(Text("PORT=listen:9100 POS=CPCL ANSWER=1")).Refusal.rfind("ANSWER=1: POS=CPCL answers no", 0),
              0u);
    EXPECT_EQ(ReadOptions(Text("POS=CPCL BITS=LSB")).Refusal.rfind("BITS=LSB: BITS is not for POS=CPCL", 0), 0u);
}

}  // namespace
