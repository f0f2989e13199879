#pragma once
// The words of the about page and the message pages. Each constant names the
// page and the place it fills; the screen descriptions put them in their rows
// and columns. Bible verses are quoted from the King James Version.

#include <string_view>

namespace pages::text {

// ABOUT --------------------------------------------------------------------
inline constexpr std::string_view kAboutAuthor = "Compiled by the Lawmaker Desk team";       // row 10, col 8
inline constexpr std::string_view kAboutStreet = "100 Example Avenue";                       // row 11, col 13
inline constexpr std::string_view kAboutTown = "Springfield, ST 00000";                      // row 12, col 13
inline constexpr std::string_view kAboutCorrections = "Send corrections and additions to:";  // row 15, col 3
inline constexpr std::string_view kAboutPhoneLabel = "Phone:";                               // ends in col 8
inline constexpr std::string_view kAboutPhone = "555-0104";
inline constexpr std::string_view kAboutPhoneRemark = "(weekdays, 9 to 5)";
inline constexpr std::string_view kAboutFaxLabel = "Fax:";
inline constexpr std::string_view kAboutFax = "555-0105";
inline constexpr std::string_view kAboutMailLabel = "Mail:";
inline constexpr std::string_view kAboutMail = "desk@example.org";
inline constexpr std::string_view kAboutBbsLabel = "BBS:";
inline constexpr std::string_view kAboutBbs = "555-0106";
inline constexpr std::string_view kAboutBbsRemark = "(24 hours)";
inline constexpr std::string_view kAboutAssist1 = "Technical assistance by the users";  // row 24, col 4
inline constexpr std::string_view kAboutAssist2 = "who sent changes and corrections.";  // row 25, col 4
inline constexpr std::string_view kAboutUpdates1 = "Updates and other versions";        // row 15, col 50
inline constexpr std::string_view kAboutUpdates2 = "of this directory may be had";      // row 17, col 49
inline constexpr std::string_view kAboutUpdates3 = "from the address at left or";       // row 19, col 50
inline constexpr std::string_view kAboutUpdates4 = "by calling the BBS. Please";        // row 21, col 50
inline constexpr std::string_view kAboutUpdates5 = "share copies with others.";         // row 23, col 49

// GOD_FORM -----------------------------------------------------------------
inline constexpr std::string_view kGodQuote1 =  // rows 3 and 4, from col 7
    "\"Blessed is the nation whose God is the LORD; and the people whom he";
inline constexpr std::string_view kGodQuote2 = "hath chosen for his own inheritance.\"   Psalm 33:12";
inline constexpr std::string_view kGodEssay[] = {
    // rows 6 to 19, from col 3
    "The words \"In God We Trust\" first appeared on a coin of the United States",
    "in 1864, on the two-cent piece struck during the Civil War, when many",
    "citizens asked that the nation's money acknowledge its dependence on God.",
    "The phrase echoes the last verse of \"The Star-Spangled Banner\", written by",
    "Francis Scott Key in 1814: \"And this be our motto: 'In God is our trust.'\"",
    "In 1956 the Eighty-fourth Congress made \"In God We Trust\" the national",
    "motto of the United States, and it has been printed on the nation's paper",
    "money since 1957 as well as on its coins.",
    "",
    "The Senate and the House of Representatives open each day of business with",
    "a prayer offered by their chaplains, a custom as old as the Congress itself.",
    "The motto reminds those who make our laws, and those who elect them, that",
    "they answer to an authority higher than any government. This directory is",
    "offered in that spirit: to help you know, write to and pray for them.",
};
inline constexpr std::string_view kGodSignature = "-- The Developers, 1995";  // row 20, col 57

// STEP_1 .. STEP_4 ---------------------------------------------------------
inline constexpr std::string_view kRomans5v1[] = {
    // rows 17 and 18, cols 9 then 4
    "\"Therefore being justified by faith, we have peace with God",
    "through our Lord Jesus Christ.\"",
};
inline constexpr std::string_view kRomans3v23 =  // row 11, col 5
    "\"For all have sinned, and come short of the glory of God.\"";
inline constexpr std::string_view kRomans6v23[] = {
    // rows 16 and 17, col 5
    "\"For the wages of sin is death; but the gift of God is eternal life",
    "through Jesus Christ our Lord.\"",
};
inline constexpr std::string_view kRomans5v8[] = {
    // rows 8 and 9, col 4
    "\"But God commendeth his love toward us, in that, while we were yet",
    "sinners, Christ died for us.\"",
};
inline constexpr std::string_view k1Timothy2v5[] = {
    // rows 13 and 14, col 4
    "\"For there is one God, and one mediator between God and men, the man",
    "Christ Jesus.\"",
};
inline constexpr std::string_view k1Peter3v18[] = {
    // rows 18 to 20, col 4
    "\"For Christ also hath once suffered for sins, the just for the unjust,",
    "that he might bring us to God, being put to death in the flesh, but",
    "quickened by the Spirit.\"",
};
inline constexpr std::string_view kRomans10v9[] = {
    // rows 9 and 10, col 5
    "\"If thou shalt confess with thy mouth the Lord Jesus, and shalt believe in",
    "thine heart that God hath raised him from the dead, thou shalt be saved.\"",
};
inline constexpr std::string_view kJohn1v12[] = {
    // rows 14 and 15, col 5
    "\"But as many as received him, to them gave he power to become the sons",
    "of God, even to them that believe on his name.\"",
};
inline constexpr std::string_view kRevelation3v20[] = {
    // rows 19 and 20, col 5
    "\"Behold, I stand at the door, and knock: if any man hear my voice, and open",
    "the door, I will come in to him, and will sup with him, and he with me.\"",
};

// HOW_TO -------------------------------------------------------------------
// Each highlighted phrase stands in the columns of its colour area.
inline constexpr std::string_view kPoint1 = "Admit your need -- I am a sinner.";  // row 7, col 8
inline constexpr std::string_view kPoint2 =
    "Be willing to turn from sin and to repent of it.";  // row 10, col 8
inline constexpr std::string_view kPoint3[] = {
    // rows 13 (col 8) and 14 (col 10)
    "Believe that Jesus Christ died for you on the cross and rose again from",
    "the grave, paying the penalty for your sin.",
};
inline constexpr std::string_view kPoint4[] = {
    // rows 17 (col 8) and 18 (col 10)
    "Through prayer, invite Jesus Christ to come in and take charge of your",
    "life through His Spirit - receive Him as Lord and Savior.",
};

// PRAY ---------------------------------------------------------------------
inline constexpr std::string_view kPrayer[] = {
    // rows 5 (col 9), 6 to 8 (col 4)
    "Dear Lord Jesus, I know that I am a sinner, and I ask for Your",
    "forgiveness. I believe that You died for my sins and rose from the dead.",
    "I turn from my sins and invite You to come into my heart and life. I want",
    "to trust and follow You as my Lord and Savior. In Your name I pray.",
};
inline constexpr std::string_view kPrayerClose = "Amen.";  // row 10, col 54
inline constexpr std::string_view kAssurance =             // row 17, col 4
    "God promises to hear everyone who calls on Him in faith:";
inline constexpr std::string_view kRomans10v13 =  // row 19, col 9
    "\"For whosoever shall call upon the name of the Lord shall be saved.\"";

}  // namespace pages::text
