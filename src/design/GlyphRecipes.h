#pragma once

// The pieces a glyph table is written with, shared by the table files of each area
// (GlyphsSettings.cpp, GlyphsBackup.cpp, GlyphsBrowse.cpp, GlyphsTimeline.cpp,
// GlyphsEditor.cpp). Private to the
// design library.

#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>

namespace quillo::Glyphs {

// A glyph under construction, in grid units. Lines are outlined at the weight's width; cuts
// are removed from the result last.
struct Builder {
    QPainterPath lines;
    QPainterPath solids;
    QPainterPath cutLines;
    QPainterPath cutSolids;

    void polyline(std::initializer_list<QPointF> points, QPainterPath &into)
    {
        auto it = points.begin();
        into.moveTo(*it);
        for (++it; it != points.end(); ++it)
            into.lineTo(*it);
    }
    void line(std::initializer_list<QPointF> points) { polyline(points, lines); }
    void cutLine(std::initializer_list<QPointF> points) { polyline(points, cutLines); }
    void ring(QPointF centre, double radius) { lines.addEllipse(centre, radius, radius); }
    void disc(QPointF centre, double radius) { solids.addEllipse(centre, radius, radius); }
    void cutDisc(QPointF centre, double radius) { cutSolids.addEllipse(centre, radius, radius); }
    void polygon(std::initializer_list<QPointF> points, QPainterPath &into)
    {
        polyline(points, into);
        into.closeSubpath();
    }
};

using Recipe = std::function<void(Builder &)>;

inline constexpr QPointF kCentre{12, 12};

using RecipeTable = std::map<QString, Recipe>;

// Each area's glyphs, added to the one table. A name already there is kept as it was.
void addSettingsGlyphs(RecipeTable &table);
void addBackupGlyphs(RecipeTable &table);
void addBrowseGlyphs(RecipeTable &table);
void addTimelineGlyphs(RecipeTable &table);
void addEditorGlyphs(RecipeTable &table);

} // namespace quillo::Glyphs
