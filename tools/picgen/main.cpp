// picgen: draws every picture the tool ships (window buttons, skill icons and
// the Windows executable icon) so that the committed files in resources/ can
// always be rebuilt from source.
//
// Usage: picgen OUTPUT_FOLDER
//
// Only plain shapes, paths and gradients are used, so no QGuiApplication (and
// no font or platform plugin) is needed, and the output is the same bytes on
// every run.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

constexpr int kPicSize = 30;
constexpr int kIcoSize = 32;
constexpr double kPi = 3.14159265358979323846;

QImage blankImage(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // Pin the resolution so the PNG pHYs chunk never depends on the screen.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
}

void prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
}

QPolygonF poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

QPointF polar(QPointF c, double radius, double degrees)
{
    const double a = degrees * kPi / 180.0;
    return {c.x() + radius * std::cos(a), c.y() + radius * std::sin(a)};
}

// ---------------------------------------------------------------- buttons

// A straight band of the given half width around the line through a and b,
// long enough to be cut by any rectangle of the picture.
QPainterPath band(QPointF a, QPointF b, double halfWidth)
{
    const QPointF d = b - a;
    const double len = std::hypot(d.x(), d.y());
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    const QPointF e = u * 40.0;
    QPainterPath path;
    path.addPolygon(poly({a - e + n * halfWidth, b + e + n * halfWidth,
                              b + e - n * halfWidth, a - e - n * halfWidth}));
    path.closeSubpath();
    return path;
}

// Two diagonal bars clipped to a box, so the X fills the box to its edges.
QPainterPath crossShape(const QRectF &box, double halfWidth)
{
    // Both shapes share the centre lines of the inner box, so the outline
    // stays one pixel wide all the way round.
    const QRectF inner(7, 7, 16, 17);
    QPainterPath bars = band(inner.topLeft(), inner.bottomRight(), halfWidth)
                            .united(band(inner.topRight(), inner.bottomLeft(), halfWidth));
    QPainterPath clip;
    clip.addRect(box);
    return bars.intersected(clip);
}

QImage closeButton(const QColor &fill)
{
    QImage img = blankImage(kPicSize);
    QPainter p(&img);
    prepare(p);
    // Outer shape covers pixels 6..23 across and 6..24 down; the fill sits one
    // pixel inside it, which leaves the white outline.
    p.fillPath(crossShape(QRectF(6, 6, 18, 19), 3.3), Qt::white);
    p.fillPath(crossShape(QRectF(7, 7, 16, 17), 2.3), fill);
    return img;
}

QImage hideButton(const QColor &fill)
{
    QImage img = blankImage(kPicSize);
    QPainter p(&img);
    prepare(p);
    // Shaft: pixels 9..19 across, rows 3..13. Head: pixels 4..23 at row 14,
    // its point in row 23.
    QPainterPath arrow;
    arrow.addPolygon(poly({{9, 3}, {20, 3}, {20, 14}, {24, 14},
                               {14, 24}, {4, 14}, {9, 14}}));
    arrow.closeSubpath();
    p.fillPath(arrow, fill);
    return img;
}

// ------------------------------------------------------------- skill icons

using Painter = std::function<void(QPainter &)>;

QImage skillIcon(const QColor &ground, const Painter &draw)
{
    QImage img = blankImage(kPicSize);
    // An opaque ground first: everything after it is drawn source-over, so the
    // icon stays opaque in every pixel.
    img.fill(QColor(ground.red(), ground.green(), ground.blue()));
    QPainter p(&img);
    prepare(p);
    draw(p);
    return img;
}

void glow(QPainter &p, QPointF c, double radius, const QColor &core, const QColor &edge)
{
    QRadialGradient g(c, radius);
    g.setColorAt(0.0, core);
    g.setColorAt(1.0, edge);
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Burst of white and pink rays from the lower right corner, over orange and blue.
void drawSkillB(QPainter &p)
{
    QLinearGradient bg(0, 0, 30, 30);
    bg.setColorAt(0.0, QColor(22, 52, 140));
    bg.setColorAt(0.45, QColor(60, 110, 200));
    bg.setColorAt(0.75, QColor(235, 130, 40));
    bg.setColorAt(1.0, QColor(255, 190, 80));
    p.fillRect(QRectF(0, 0, 30, 30), bg);

    const QPointF corner(30, 30);
    const int rays = 9;
    for (int i = 0; i < rays; ++i) {
        const double mid = 185.0 + i * (80.0 / (rays - 1));
        const double spread = (i % 2 == 0) ? 4.0 : 2.5;
        const double reach = (i % 2 == 0) ? 40.0 : 30.0;
        const QColor tint = (i % 2 == 0) ? QColor(255, 255, 255) : QColor(255, 120, 190);
        QRadialGradient g(corner, reach);
        g.setColorAt(0.0, withAlpha(tint, 255));
        g.setColorAt(0.6, withAlpha(tint, 200));
        g.setColorAt(1.0, withAlpha(tint, 0));
        p.setBrush(g);
        p.drawPolygon(poly({corner, polar(corner, reach, mid - spread),
                                polar(corner, reach, mid + spread)}));
    }
    glow(p, corner, 11, QColor(255, 255, 255, 255), QColor(255, 170, 210, 0));
}

// Magenta vortex with a bright centre on dark purple.
void drawSkillC(QPainter &p)
{
    const QPointF c(15, 15);
    glow(p, c, 16, QColor(90, 20, 100), QColor(35, 5, 45));

    for (int arm = 0; arm < 4; ++arm) {
        QPainterPath spiral;
        const double start = arm * 90.0;
        for (int s = 0; s <= 40; ++s) {
            const double t = s / 40.0;
            const QPointF pt = polar(c, 1.5 + 13.0 * t, start + 300.0 * t);
            if (s == 0)
                spiral.moveTo(pt);
            else
                spiral.lineTo(pt);
        }
        QPen pen(QColor(240, 60, 210, 220), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.strokePath(spiral, pen);
        QPen core(QColor(255, 170, 240, 200), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.strokePath(spiral, core);
    }
    p.setPen(Qt::NoPen);
    glow(p, c, 7, QColor(255, 250, 255, 255), QColor(255, 80, 220, 0));
}

// Dark rock trailing orange flame from the upper left.
void drawSkillD(QPainter &p)
{
    QLinearGradient bg(0, 0, 30, 30);
    bg.setColorAt(0.0, QColor(60, 20, 10));
    bg.setColorAt(1.0, QColor(20, 10, 15));
    p.fillRect(QRectF(0, 0, 30, 30), bg);

    // Flame tail: a long teardrop pointing back to the upper left corner.
    QPainterPath tail;
    tail.moveTo(0, 0);
    tail.quadTo(12, 6, 26, 14);
    tail.quadTo(24, 26, 14, 26);
    tail.quadTo(6, 12, 0, 0);
    QLinearGradient fire(1, 1, 20, 20);
    fire.setColorAt(0.0, QColor(255, 120, 0, 0));
    fire.setColorAt(0.4, QColor(255, 110, 10, 200));
    fire.setColorAt(0.8, QColor(255, 200, 60, 255));
    fire.setColorAt(1.0, QColor(255, 240, 160, 255));
    p.setBrush(fire);
    p.drawPath(tail);

    QPainterPath inner;
    inner.moveTo(6, 5);
    inner.quadTo(15, 10, 23, 16);
    inner.quadTo(21, 23, 16, 23);
    inner.quadTo(10, 14, 6, 5);
    QLinearGradient hot(6, 5, 20, 20);
    hot.setColorAt(0.0, QColor(255, 230, 120, 0));
    hot.setColorAt(1.0, QColor(255, 250, 200, 230));
    p.setBrush(hot);
    p.drawPath(inner);

    // The rock itself: an irregular lump, lit orange on the flame side.
    const QPointF rc(21, 21);
    QPolygonF rock;
    const double radii[] = {7.0, 6.0, 7.5, 6.5, 7.2, 5.8, 6.8, 6.2};
    for (int i = 0; i < 8; ++i)
        rock << polar(rc, radii[i], i * 45.0 + 10.0);
    QRadialGradient rg(QPointF(18, 18), 10);
    rg.setColorAt(0.0, QColor(150, 70, 30));
    rg.setColorAt(0.35, QColor(70, 45, 35));
    rg.setColorAt(1.0, QColor(25, 20, 22));
    p.setBrush(rg);
    p.setPen(QPen(QColor(255, 140, 40, 160), 0.8));
    p.drawPolygon(rock);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 12, 14, 180));
    p.drawEllipse(QPointF(23, 23), 2.0, 1.5);
}

QPainterPath flameTongue(double x, double base, double width, double height, double lean)
{
    QPainterPath f;
    f.moveTo(x - width / 2, base);
    f.cubicTo(x - width / 2, base - height * 0.5, x + lean - width * 0.2, base - height * 0.7,
              x + lean, base - height);
    f.cubicTo(x + lean + width * 0.3, base - height * 0.6, x + width / 2, base - height * 0.4,
              x + width / 2, base);
    f.closeSubpath();
    return f;
}

// Dark figure wrapped in golden-yellow fire.
void drawSkillF(QPainter &p)
{
    QLinearGradient bg(0, 0, 0, 30);
    bg.setColorAt(0.0, QColor(40, 15, 5));
    bg.setColorAt(1.0, QColor(110, 40, 5));
    p.fillRect(QRectF(0, 0, 30, 30), bg);
    // A bright blaze behind the figure, so its dark outline reads.
    glow(p, QPointF(15, 12), 13, QColor(255, 235, 130, 255), QColor(240, 120, 10, 0));

    QLinearGradient fire(0, 30, 0, 0);
    fire.setColorAt(0.0, QColor(255, 250, 190, 255));
    fire.setColorAt(0.35, QColor(255, 210, 40, 240));
    fire.setColorAt(0.75, QColor(240, 120, 10, 200));
    fire.setColorAt(1.0, QColor(200, 60, 0, 0));
    p.setBrush(fire);
    struct Tongue { double x, w, h, lean; };
    const Tongue tongues[] = {{4, 9, 20, -2}, {9, 9, 27, 1}, {15, 12, 29, 0},
                              {21, 9, 26, -1}, {26, 9, 21, 2}};
    for (const Tongue &t : tongues)
        p.drawPath(flameTongue(t.x, 30, t.w, t.h, t.lean));

    // Silhouette: head and a cloaked body, standing inside the flames.
    QPainterPath body;
    body.moveTo(15, 11);
    body.cubicTo(19.5, 11, 20.5, 16, 21, 30);
    body.lineTo(9, 30);
    body.cubicTo(9.5, 16, 10.5, 11, 15, 11);
    body.addEllipse(QPointF(15, 8.5), 2.8, 3.2);
    QLinearGradient dark(0, 5, 0, 30);
    dark.setColorAt(0.0, QColor(25, 10, 5));
    dark.setColorAt(1.0, QColor(60, 25, 5));
    p.setBrush(dark);
    p.drawPath(body);

    // Fire licking across the figure keeps it "wrapped" rather than in front.
    QLinearGradient lick(0, 30, 0, 14);
    lick.setColorAt(0.0, QColor(255, 230, 80, 230));
    lick.setColorAt(1.0, QColor(255, 170, 20, 0));
    p.setBrush(lick);
    p.drawPath(flameTongue(12, 30, 6, 15, 1));
    p.drawPath(flameTongue(18, 30, 6, 13, -1));
}

// Blue ice peaks under a pale sky.
void drawSkillG(QPainter &p)
{
    QLinearGradient sky(0, 0, 0, 20);
    sky.setColorAt(0.0, QColor(235, 245, 255));
    sky.setColorAt(1.0, QColor(190, 220, 245));
    p.fillRect(QRectF(0, 0, 30, 30), sky);

    struct Peak { double left, tipX, tipY, right; };
    const Peak peaks[] = {{-4, 6, 9, 14}, {14, 23, 6, 34}, {4, 14, 3, 25}};
    for (const Peak &k : peaks) {
        // Lit face on the left of the ridge, shadow face on the right.
        QLinearGradient lit(k.tipX, k.tipY, k.tipX, 30);
        lit.setColorAt(0.0, QColor(225, 245, 255));
        lit.setColorAt(1.0, QColor(70, 150, 230));
        p.setBrush(lit);
        p.drawPolygon(poly({{k.left, 30}, {k.tipX, k.tipY}, {k.tipX + 1, 30}}));
        QLinearGradient shade(k.tipX, k.tipY, k.tipX, 30);
        shade.setColorAt(0.0, QColor(120, 180, 240));
        shade.setColorAt(1.0, QColor(20, 60, 160));
        p.setBrush(shade);
        p.drawPolygon(poly({{k.tipX, k.tipY}, {k.right, 30}, {k.tipX + 1, 30}}));
    }
    QLinearGradient ground(0, 24, 0, 30);
    ground.setColorAt(0.0, QColor(40, 90, 180, 0));
    ground.setColorAt(1.0, QColor(20, 50, 130, 255));
    p.fillRect(QRectF(0, 24, 30, 6), ground);
}

// Vertical beam of golden-white light on dark brown.
void drawSkillT(QPainter &p)
{
    QRadialGradient bg(QPointF(15, 15), 22);
    bg.setColorAt(0.0, QColor(80, 50, 20));
    bg.setColorAt(1.0, QColor(30, 18, 10));
    p.fillRect(QRectF(0, 0, 30, 30), bg);

    QLinearGradient halo(4, 0, 26, 0);
    halo.setColorAt(0.0, QColor(255, 190, 60, 0));
    halo.setColorAt(0.5, QColor(255, 200, 80, 150));
    halo.setColorAt(1.0, QColor(255, 190, 60, 0));
    p.fillRect(QRectF(4, 0, 22, 30), halo);

    QLinearGradient beam(9, 0, 21, 0);
    beam.setColorAt(0.0, QColor(255, 200, 60, 0));
    beam.setColorAt(0.3, QColor(255, 215, 90, 230));
    beam.setColorAt(0.5, QColor(255, 255, 240, 255));
    beam.setColorAt(0.7, QColor(255, 215, 90, 230));
    beam.setColorAt(1.0, QColor(255, 200, 60, 0));
    p.fillRect(QRectF(9, 0, 12, 30), beam);

    // Where the beam meets the ground it splashes out.
    glow(p, QPointF(15, 27), 9, QColor(255, 245, 200, 220), QColor(255, 190, 60, 0));
}

// Pale, ghostly face in blue and violet.
void drawSkillV(QPainter &p)
{
    QRadialGradient bg(QPointF(15, 13), 20);
    bg.setColorAt(0.0, QColor(110, 70, 190));
    bg.setColorAt(0.6, QColor(45, 40, 130));
    bg.setColorAt(1.0, QColor(15, 15, 60));
    p.fillRect(QRectF(0, 0, 30, 30), bg);

    // Head fading out into a wisp towards the bottom.
    QPainterPath ghost;
    ghost.moveTo(15, 3);
    ghost.cubicTo(23, 3, 24, 11, 23, 16);
    ghost.cubicTo(22, 22, 19, 24, 17, 29);
    ghost.cubicTo(15, 25, 13, 27, 11, 29);
    ghost.cubicTo(10, 24, 7, 21, 7, 16);
    ghost.cubicTo(6, 10, 7, 3, 15, 3);
    QLinearGradient pale(0, 3, 0, 29);
    pale.setColorAt(0.0, QColor(235, 240, 255, 245));
    pale.setColorAt(0.55, QColor(190, 200, 250, 220));
    pale.setColorAt(1.0, QColor(150, 130, 230, 0));
    p.setBrush(pale);
    p.drawPath(ghost);

    // Hollow eyes and an open mouth.
    p.setBrush(QColor(30, 25, 90, 230));
    p.drawEllipse(QPointF(11.8, 11.5), 2.0, 2.6);
    p.drawEllipse(QPointF(18.2, 11.5), 2.0, 2.6);
    p.setBrush(QColor(40, 30, 110, 200));
    p.drawEllipse(QPointF(15, 18.5), 1.6, 2.4);
    p.setBrush(QColor(170, 200, 255, 200));
    p.drawEllipse(QPointF(11.8, 11.0), 0.6, 0.6);
    p.drawEllipse(QPointF(18.2, 11.0), 0.6, 0.6);
}

// Violet and blue whirlwind.
void drawSkillX(QPainter &p)
{
    QLinearGradient bg(0, 0, 30, 30);
    bg.setColorAt(0.0, QColor(30, 20, 70));
    bg.setColorAt(1.0, QColor(10, 15, 45));
    p.fillRect(QRectF(0, 0, 30, 30), bg);

    // A funnel of tilted rings, wide at the top and narrowing to the ground.
    const int rings = 9;
    for (int i = 0; i < rings; ++i) {
        const double t = i / double(rings - 1);
        const double y = 4.0 + 22.0 * t;
        const double rx = 12.0 - 9.5 * t;
        const double ry = 2.6 - 1.2 * t;
        const double x = 15.0 + 2.5 * std::sin(t * kPi * 1.5);
        const QColor c = (i % 2 == 0) ? QColor(180, 100, 255, 230) : QColor(80, 150, 255, 230);
        p.setPen(QPen(c, 1.6 - 0.6 * t));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(x, y), rx, ry);
    }
    p.setPen(Qt::NoPen);
    // Soft inner glow gives the funnel some body.
    QLinearGradient core(0, 3, 0, 28);
    core.setColorAt(0.0, QColor(200, 170, 255, 110));
    core.setColorAt(1.0, QColor(120, 170, 255, 40));
    p.setBrush(core);
    QPainterPath funnel;
    funnel.moveTo(3, 4);
    funnel.cubicTo(8, 14, 14, 20, 15, 27);
    funnel.cubicTo(17, 20, 22, 14, 27, 4);
    funnel.closeSubpath();
    p.drawPath(funnel);
}

// Light-blue glowing figure on deep blue.
void drawSkillY(QPainter &p)
{
    QRadialGradient bg(QPointF(15, 15), 21);
    bg.setColorAt(0.0, QColor(30, 70, 170));
    bg.setColorAt(1.0, QColor(5, 10, 60));
    p.fillRect(QRectF(0, 0, 30, 30), bg);
    glow(p, QPointF(15, 15), 14, QColor(140, 210, 255, 200), QColor(60, 140, 255, 0));

    // Arms raised, legs apart.
    QPainterPath figure;
    figure.addEllipse(QPointF(15, 6.5), 2.8, 2.8);
    figure.addPolygon(poly({{12.5, 10}, {17.5, 10}, {23, 4}, {24.5, 5.5}, {18.5, 13},
                                {18, 18}, {21, 27}, {18.5, 27}, {15, 20}, {11.5, 27},
                                {9, 27}, {12, 18}, {11.5, 13}, {5.5, 5.5}, {7, 4}}));
    figure.closeSubpath();
    figure.setFillRule(Qt::WindingFill);
    p.setPen(QPen(QColor(170, 230, 255, 150), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QLinearGradient body(0, 3, 0, 27);
    body.setColorAt(0.0, QColor(245, 252, 255));
    body.setColorAt(1.0, QColor(150, 215, 255));
    p.setBrush(body);
    p.drawPath(figure);
    p.setPen(Qt::NoPen);
}

// Glowing pink crystal with rays on a dark ground.
void drawSkillZ(QPainter &p)
{
    const QPointF c(15, 15);
    glow(p, c, 20, QColor(60, 20, 50), QColor(12, 8, 16));

    for (int i = 0; i < 12; ++i) {
        const double a = i * 30.0 + 15.0;
        const double reach = (i % 2 == 0) ? 15.0 : 11.0;
        QLinearGradient ray(c, polar(c, reach, a));
        ray.setColorAt(0.0, QColor(255, 150, 220, 230));
        ray.setColorAt(1.0, QColor(255, 100, 200, 0));
        p.setPen(QPen(QBrush(ray), (i % 2 == 0) ? 1.3 : 0.9, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, polar(c, reach, a));
    }
    p.setPen(Qt::NoPen);
    glow(p, c, 10, QColor(255, 120, 210, 200), QColor(255, 80, 190, 0));

    // A tall hexagonal crystal: light left facets, darker right facets.
    const QPointF top(15, 4), bottom(15, 26);
    const QPointF ul(10.5, 10), ur(19.5, 10), ll(10.5, 20), lr(19.5, 20);
    const QPointF mu(15, 11.5), ml(15, 21.5);
    auto facet = [&p](const QPolygonF &poly, const QColor &a, const QColor &b) {
        const QRectF r = poly.boundingRect();
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0.0, a);
        g.setColorAt(1.0, b);
        p.setBrush(g);
        p.drawPolygon(poly);
    };
    facet(poly({top, ul, mu}), QColor(255, 230, 250), QColor(255, 160, 225));
    facet(poly({top, mu, ur}), QColor(255, 150, 220), QColor(220, 70, 170));
    facet(poly({ul, mu, ml, ll}), QColor(255, 175, 230), QColor(240, 100, 195));
    facet(poly({mu, ur, lr, ml}), QColor(225, 80, 180), QColor(160, 30, 120));
    facet(poly({ll, ml, bottom}), QColor(230, 110, 195), QColor(180, 50, 140));
    facet(poly({ml, lr, bottom}), QColor(170, 40, 130), QColor(110, 15, 85));
    glow(p, QPointF(13, 9), 2.5, QColor(255, 255, 255, 230), QColor(255, 255, 255, 0));
}

// ---------------------------------------------------------- executable icon

QImage appIconImage()
{
    QImage img = blankImage(kIcoSize);
    img.fill(QColor(40, 40, 42));
    QPainter p(&img);
    prepare(p);
    QRadialGradient bg(QPointF(12, 10), 30);
    bg.setColorAt(0.0, QColor(72, 72, 76));
    bg.setColorAt(1.0, QColor(30, 30, 32));
    p.fillRect(QRectF(0, 0, 32, 32), bg);

    const QColor pale(215, 218, 222);
    // Thin stroke above, broad stroke below, both running down to the right.
    p.setPen(QPen(pale, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 4), QPointF(28, 20));
    p.setPen(QPen(pale, 6.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(5, 10), QPointF(24, 27));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 30, 30));
    p.drawEllipse(QPointF(15.5, 19.0), 1.8, 1.8);
    return img;
}

void putLe16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

void putLe32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// One 32x32 32-bpp image in the classic BMP-in-ICO layout, written by hand so
// the exact layout does not depend on any image plugin.
QByteArray icoBytes(const QImage &source)
{
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 pixelBytes = quint32(w * h * 4);
    const quint32 maskBytes = quint32(maskStride * h);
    const quint32 headerBytes = 40;
    const quint32 imageBytes = headerBytes + pixelBytes + maskBytes;
    const quint32 imageOffset = 6 + 16;

    QByteArray out;
    // ICONDIR
    putLe16(out, 0);
    putLe16(out, 1);
    putLe16(out, 1);
    // ICONDIRENTRY
    out.append(char(w));
    out.append(char(h));
    out.append(char(0)); // no palette
    out.append(char(0));
    putLe16(out, 1);  // planes
    putLe16(out, 32); // bits per pixel
    putLe32(out, imageBytes);
    putLe32(out, imageOffset);
    // BITMAPINFOHEADER; the height counts the XOR image and the AND mask.
    putLe32(out, headerBytes);
    putLe32(out, quint32(w));
    putLe32(out, quint32(h * 2));
    putLe16(out, 1);
    putLe16(out, 32);
    putLe32(out, 0); // BI_RGB
    putLe32(out, pixelBytes + maskBytes);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    putLe32(out, 0);
    // Pixels, bottom row first, as BGRA.
    for (int y = h - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out.append(char(qBlue(line[x])));
            out.append(char(qGreen(line[x])));
            out.append(char(qRed(line[x])));
            out.append(char(qAlpha(line[x])));
        }
    }
    // AND mask: all zero, the alpha channel alone decides.
    out.append(QByteArray(int(maskBytes), '\0'));
    return out;
}

bool writePng(const QString &path, const QImage &img)
{
    // Keep an alpha format, so Qt writes colour type 6 (RGBA) even when every
    // pixel is opaque.
    QImageWriter writer(path, "png");
    if (!writer.write(img.convertToFormat(QImage::Format_ARGB32))) {
        std::fprintf(stderr, "picgen: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "picgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: picgen OUTPUT_FOLDER\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "picgen: cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    const QDir dir(outDir);

    struct Picture { const char *name; QImage image; };
    const std::vector<Picture> pictures = {
        {"close.png", closeButton(QColor(0, 0, 0))},
        {"closeHover.png", closeButton(QColor(199, 39, 23))},
        {"closePressed.png", closeButton(QColor(255, 237, 0))},
        {"hide.png", hideButton(QColor(0, 0, 0))},
        {"hideHover.png", hideButton(QColor(179, 30, 35))},
        {"skillB.png", skillIcon(QColor(22, 52, 140), drawSkillB)},
        {"skillC.png", skillIcon(QColor(35, 5, 45), drawSkillC)},
        {"skillD.png", skillIcon(QColor(20, 10, 15), drawSkillD)},
        {"skillF.png", skillIcon(QColor(40, 15, 5), drawSkillF)},
        {"skillG.png", skillIcon(QColor(190, 220, 245), drawSkillG)},
        {"skillT.png", skillIcon(QColor(30, 18, 10), drawSkillT)},
        {"skillV.png", skillIcon(QColor(15, 15, 60), drawSkillV)},
        {"skillX.png", skillIcon(QColor(10, 15, 45), drawSkillX)},
        {"skillY.png", skillIcon(QColor(5, 10, 60), drawSkillY)},
        {"skillZ.png", skillIcon(QColor(12, 8, 16), drawSkillZ)},
    };

    bool ok = true;
    for (const Picture &pic : pictures)
        ok = writePng(dir.filePath(QString::fromLatin1(pic.name)), pic.image) && ok;
    ok = writeFile(dir.filePath(QStringLiteral("app.ico")), icoBytes(appIconImage())) && ok;
    return ok ? 0 : 1;
}
