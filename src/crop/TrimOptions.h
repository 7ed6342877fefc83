#pragma once

#include <QPoint>
#include <QRgb>
#include <QSize>

namespace trimora {

/// How a picture is trimmed beyond exact colour equality. The defaults trim exactly as the plain rule does.
struct TrimOptions
{
    /// Which sides may be trimmed.
    enum Edge { Top = 1, Right = 2, Bottom = 4, Left = 8, AllEdges = Top | Right | Bottom | Left };
    /// Specks in the margin passed over: none, single pixels and pairs, or islands up to `dustSize` thick.
    enum class Dust { Off, Isolated, UpTo };

    /// A pixel differs when a channel is further than this from the blank colour, in percent of full scale.
    double tolerancePercent = 0;
    /// Take the blank colour from the picture's outermost ring (the per-channel median) instead.
    bool autoBlank = false;
    Dust dust = Dust::Off;
    int dustSize = 0;
    /// Compare each row and column with its own edge pixels' colour: for pages lit unevenly, shaded frames.
    bool shading = false;
    /// Thin bands along the border (scanner bars, page edges, dotted lines) apart from the content are margin.
    /// It can trim too much: off by default.
    bool scannerEdges = false;
    /// Pixels kept around the content, within the picture.
    int margin = 0;
    int edges = AllEdges;
    /// A JPEG result is cut from the source's coded blocks, never coded again: its left and top move outward
    /// to the block grid. It does not change the content found.
    bool losslessJpeg = false;
    /// A thin line round most of the picture near its border, blank on both sides, is margin (a frame drawn
    /// round a photo, a page's edge). Chosen by the automatic preset; not offered on its own.
    bool frameLines = false;
    /// A sliver a pixel or two deep on the picture's very edge, with eight blank lines or more inside it, is margin
    /// (what a resize or a composite leaves along a side); content cut by the edge runs on inward. Chosen by the
    /// automatic preset for photographs; not offered on its own.
    bool edgeSlivers = false;
    /// Marks reaching near the border that are page-edge lines, scanner bands or a dark corner of the scanner's
    /// bed (long along a side and straight, or solid in a corner), apart from the rest of the content, are margin.
    /// Chosen by the automatic preset for scans and line art; not offered on its own. Acts only with dust, scanner
    /// edges or frame lines, which look at the whole picture.
    bool edgeComponents = false;
    /// Small faint marks apart from the content that hold a side out (a scan's grey dust, a smear's fragments) are
    /// margin: fainter than three fifths of the ink's strength, no larger than a 40th of the picture's smaller
    /// side, with no other content within twice their size. Chosen by the automatic preset for scans and for JPEG
    /// photos; not offered on its own. Acts only with dust.
    bool faintSpecks = false;
    /// A JPEG source's coding blocks as the upright picture shows them (8 or 16 pixels each way, by its chroma
    /// sampling; the grid starts at `origin`), and the largest ringing its quality leaves beside an edge, in
    /// levels. Unset for other sources.
    struct CodingGrid
    {
        QSize block;
        QPoint origin;
        int ringing = 0;
        bool isSet() const { return block.width() > 0 && block.height() > 0 && ringing > 0; }
    };
    CodingGrid coding;
    /// Faint pixels that share a coding block with a strong edge are the compression's ringing, not content
    /// (ringing stays inside the block that holds the edge). Chosen by the automatic preset for JPEG sources.
    bool passRinging = false;
    /// The margin is transparency: a pixel is content when it shows against any background, judged over white
    /// and over black, so the white or black parts of a logo on transparency stay content whatever the blank
    /// colour. Chosen by the automatic preset for graphics, and by the automatic blank colour when the ring is
    /// transparent.
    bool transparentMargin = false;
    /// A scanner's dark bed round the page or along some of its sides: pixels of about `bedColour` reached from
    /// those sides of the picture (Edge bits in `bedSides`) are margin, also where the page lies skewed and the
    /// bed runs as a wedge, and so are up to two pixels beyond them that differ from the blank colour (the
    /// page's blurred edge and the ringing beside it). No bed when `bedSides` is 0. Chosen by the automatic
    /// preset.
    int bedSides = 0;
    QRgb bedColour = 0xFF000000;
    /// How far (largest channel difference) the bed's pixels stray from `bedColour`.
    int bedSpread = 24;
    /// A photograph whose content reaches three sides of the frame is a scene: what lies along the fourth side is
    /// part of it (a sky over a landscape), and nothing is trimmed. Chosen by the automatic preset for photographs
    /// on a textured ground, and by the automatic blank colour on a textured ring; a studio's even backdrop is
    /// still trimmed.
    bool sceneFillsFrame = false;
    /// Content reaching three sides of the frame, with a margin along the fourth no deeper than 3 % of the
    /// picture, keeps that margin: such a strip belongs to the picture (the top of a window's tab strip or title
    /// bar, the frame of a screenshot), where a backdrop or padding is deeper. Chosen with the automatic preset and
    /// the automatic blank colour where the margin is not transparency; shading always does so.
    bool thinFourthSideKept = false;
    /// The automatic preset: each picture is classified (scan, photo, graphic, screenshot, line art) and trimmed
    /// by the method that fits it; tolerance, blank colour, dust, shading and scanner edges are chosen per
    /// picture. Margin and edges still apply.
    bool automatic = false;
    /// The largest threshold the picture's own margins allow (set when the blank colour is taken from the
    /// picture: no more than its noise needs, so faint content on a clean background stays content).
    int thresholdCap = 255;
    /// A tolerance goes no further than the picture's margin needs: the margin's distance from the blank colour
    /// and its own noise. A tolerance past that passes over no margin, only the faint parts of the content (an
    /// anti-aliased rim, a soft shadow) on a clean background. Cleared once a picture's margin is measured.
    bool toleranceToMargin = true;

    /// The largest channel difference still counted as blank (0 to 255).
    int threshold() const;
    bool isPlain() const
    {
        return tolerancePercent <= 0 && !autoBlank && dust == Dust::Off && !shading && !scannerEdges && margin == 0
               && edges == AllEdges && !automatic;
    }
};

} // namespace trimora
