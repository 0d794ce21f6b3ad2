#include "Report.h"

#include "Connection.h"
#include "Dates.h"
#include "Failure.h"
#include "Record.h"
#include "Statements.h"

#include <QAbstractTextDocumentLayout>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTextDocument>

namespace {

const QString RehearsalMark = QStringLiteral("PROVA — hiçbir kayıt yazılmadı");
const QString Font = QStringLiteral("Arial");
constexpr int Resolution = 300;

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

// An amount as it stands in the money columns, to the fourth decimal but with at least two,
// with the Turkish grouping: -1.234,5678.
QString money(double amount)
{
    static const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
    // A sum of amounts of four decimals that comes to nothing is zero, not a negative dust.
    QString text = turkish.toString(qAbs(amount) < 0.00005 ? 0.0 : amount, 'f', 4);
    while (text.endsWith(u'0') && text.indexOf(u',') < text.size() - 3)
        text.chop(1);
    return text;
}

QString stamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

struct FolioRow
{
    QString folio;
    QString part;
    double amount = 0;
    QString iade;
};

enum class PageKind { First, Middle, Last, Only };

// Draws the pages of one report. The header, the summary and the places to sign are laid out
// once, as documents, and drawn where each page needs them; the folio table is drawn row by
// row in fixed columns: laying out a document's table for each page took eighty times as long
// as the operation itself, and five times as long as this. What is held is one page's rows,
// whatever the number of pages.
class Pages
{
public:
    Pages(QPdfWriter &writer, const Report &report, const QString &fileName)
        : m_writer(writer)
        , m_report(report)
        , m_fileName(fileName)
        , m_font(Font, 9)
        , m_bold(Font, 9, QFont::Bold)
        , m_small(Font, 7)
    {
        prepare(m_header, headerHtml());
        prepare(m_summary, summaryHtml());
        prepare(m_signatures, signaturesHtml());
        const QFontMetricsF metrics(m_font, &m_writer);
        m_rowHeight = metrics.height() * 1.45;
        m_padding = metrics.averageCharWidth() * 0.8;
        m_footerHeight = QFontMetricsF(m_small, &m_writer).height() * 3;
        m_gap = m_rowHeight * 0.6;
        const double width = m_writer.width();
        m_columns = { 0, width * 0.28, width * 0.46, width * 0.82, width };
    }

    // The most rows a page of \a kind holds; -1 when not even its fixed parts fit.
    int capacity(PageKind kind) const
    {
        double room = m_writer.height() - m_footerHeight - m_header.size().height() - m_gap;
        if (isFirst(kind))
            room -= m_summary.size().height();
        // The column titles, the sum carried in from the page before, and the sum carried on
        // or the total.
        room -= m_rowHeight * (isFirst(kind) ? 2 : 3);
        if (isLast(kind))
            room -= m_gap + m_signatures.size().height();
        return room < 0 ? -1 : int(room / m_rowHeight);
    }

    void draw(QPainter &painter, PageKind kind, const QList<FolioRow> &rows, double carriedIn,
              int page, int pages, int rowCount, double total)
    {
        double y = 0;
        drawDocument(painter, m_header, y);
        y += m_header.size().height() + m_gap / 2;
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
        painter.drawLine(QPointF(0, y), QPointF(m_writer.width(), y));
        painter.setPen(Qt::black);
        y += m_gap / 2;
        if (isFirst(kind)) {
            drawDocument(painter, m_summary, y);
            y += m_summary.size().height();
        }
        const double top = y;
        painter.fillRect(QRectF(0, y, m_writer.width(), m_rowHeight), QColor(0xe4, 0xe4, 0xe4));
        painter.setFont(m_bold);
        drawRow(painter, y,
                { QStringLiteral("Folyo no"), QStringLiteral("Bölüm (KISINO)"),
                  QStringLiteral("Tutar (TL)"), QStringLiteral("IADE") });
        double sum = carriedIn;
        if (!isFirst(kind))
            drawRow(painter, y,
                    { QStringLiteral("Önceki sayfalardan devreden"), {}, money(carriedIn), {} });
        painter.setFont(m_font);
        for (const FolioRow &row : rows) {
            drawRow(painter, y, { row.folio, row.part, money(row.amount), row.iade });
            sum += row.amount;
        }
        painter.setFont(m_bold);
        if (isLast(kind))
            drawRow(painter, y,
                    { QStringLiteral("Toplam (%1 satır)")
                              .arg(QLocale(QLocale::Turkish, QLocale::Turkey).toString(rowCount)),
                      {},
                      money(total),
                      {} });
        else
            drawRow(painter, y, { QStringLiteral("Sonraki sayfaya devreden"), {}, money(sum), {} });
        drawGrid(painter, top, y);
        if (isLast(kind))
            drawDocument(painter, m_signatures, y + m_gap);
        drawFooter(painter, page, pages);
    }

private:
    static bool isFirst(PageKind kind) { return kind == PageKind::First || kind == PageKind::Only; }
    static bool isLast(PageKind kind) { return kind == PageKind::Last || kind == PageKind::Only; }

    void prepare(QTextDocument &document, const QString &text) const
    {
        document.documentLayout()->setPaintDevice(&m_writer);
        document.setDefaultFont(m_font);
        document.setDocumentMargin(0);
        document.setTextWidth(m_writer.width());
        document.setHtml(text);
    }

    static void drawDocument(QPainter &painter, QTextDocument &document, double y)
    {
        painter.save();
        painter.translate(0, y);
        document.drawContents(&painter);
        painter.restore();
    }

    // One line of the table at \a y, which it moves to the next: a text that does not fit its
    // column is cut at the column's edge rather than run into the next.
    void drawRow(QPainter &painter, double &y, const QStringList &cells) const
    {
        const Qt::Alignment alignments[] = { Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight,
                                             Qt::AlignHCenter };
        // A label of the first column runs over the empty second one.
        const bool label = cells.value(1).isEmpty() && !cells.value(0).isEmpty()
                && !cells.value(0).front().isDigit();
        for (int i = 0; i < 4; ++i) {
            if (cells.value(i).isEmpty())
                continue;
            const double right = label && i == 0 ? m_columns[2] : m_columns[i + 1];
            const QRectF cell(m_columns[i] + m_padding, y, right - m_columns[i] - 2 * m_padding,
                              m_rowHeight);
            painter.drawText(cell, int(alignments[i] | Qt::AlignVCenter), cells.value(i));
        }
        y += m_rowHeight;
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
        painter.drawLine(QPointF(0, y), QPointF(m_writer.width(), y));
        painter.setPen(Qt::black);
    }

    void drawGrid(QPainter &painter, double top, double bottom) const
    {
        painter.save();
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
        painter.drawLine(QPointF(0, top), QPointF(m_writer.width(), top));
        for (const double x : m_columns)
            painter.drawLine(QPointF(x, top), QPointF(x, bottom));
        painter.restore();
    }

    void drawFooter(QPainter &painter, int page, int pages) const
    {
        const double top = m_writer.height() - m_footerHeight * 0.6;
        painter.save();
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
        painter.drawLine(QPointF(0, top), QPointF(m_writer.width(), top));
        painter.setPen(Qt::black);
        QRectF line(0, top, m_writer.width(), m_footerHeight * 0.6);
        const int flags = int(Qt::AlignLeft | Qt::AlignVCenter);
        if (m_report.rehearsal) {
            const QFont bold(Font, 7, QFont::Bold);
            painter.setFont(bold);
            painter.drawText(line, flags, RehearsalMark);
            line.setLeft(QFontMetricsF(bold, &m_writer).horizontalAdvance(RehearsalMark)
                         + 4 * m_padding);
        }
        painter.setFont(m_small);
        painter.drawText(line, flags, m_fileName);
        line.setLeft(0);
        painter.drawText(line, int(Qt::AlignRight | Qt::AlignVCenter),
                         QStringLiteral("Sayfa %1 / %2").arg(page).arg(pages));
        painter.restore();
    }

    QString field(const QString &label, const QString &value) const
    {
        return QStringLiteral("<td width=\"17%\" style=\"color: #404040\">%1</td>"
                              "<td width=\"33%\"><b>%2</b></td>")
                .arg(html(label), html(value));
    }

    QString headerHtml() const
    {
        const Report &r = m_report;
        QString department = r.departmentCode;
        if (!r.departmentName.isEmpty())
            department += QStringLiteral(" – ") + r.departmentName;
        QString text =
                QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
                               "<td><span style=\"font-size: 15pt; font-weight: bold\">Devir "
                               "Raporu</span><br>"
                               "<span style=\"font-size: 11pt\">%1</span></td>"
                               "<td align=\"right\" valign=\"bottom\" style=\"color: "
                               "#404040\">Pestovan</td>"
                               "</tr></table>")
                        .arg(html(r.operation));
        if (r.rehearsal)
            text += QStringLiteral("<p align=\"center\" style=\"margin-top: 6px; "
                                   "background-color: #b00000; color: #ffffff; font-size: 12pt; "
                                   "font-weight: bold\">%1</p>")
                            .arg(html(RehearsalMark));
        text += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\" "
                               "style=\"margin-top: 6px\">");
        text += QStringLiteral("<tr><td width=\"17%\" style=\"color: #404040\">Otel veri "
                               "tabanı</td><td colspan=\"3\"><b>%1</b></td></tr>")
                        .arg(html(r.database));
        text += QStringLiteral("<tr>")
                + field(QStringLiteral("İş tarihi"), TurkishDate(r.businessDate))
                + field(QStringLiteral("Kredi Hesabı"), department) + QStringLiteral("</tr>");
        text += QStringLiteral("<tr>") + field(QStringLiteral("Açıklama (NOTE)"), r.description)
                + field(QStringLiteral("Belge no (ENO)"), r.documentNo) + QStringLiteral("</tr>");
        text += QStringLiteral("<tr>")
                + field(QStringLiteral("Bilgisayar"), QSysInfo::machineHostName())
                + field(QStringLiteral("Kullanıcı"), UserName()) + QStringLiteral("</tr>");
        text += QStringLiteral("<tr>")
                + field(r.rehearsal ? QStringLiteral("Prova zamanı")
                                    : QStringLiteral("Kesinleşme zamanı"),
                        stamp(r.committed))
                + field(QStringLiteral("Kimlik"), r.runId) + QStringLiteral("</tr>");
        text += QStringLiteral("</table>");
        return text;
    }

    QString summaryHtml() const
    {
        const Report &r = m_report;
        const QLocale turkish(QLocale::Turkish, QLocale::Turkey);
        const QString sign = r.reversal
                ? QStringLiteral("Toplam, yıl sonunda kredi departmanına devredilen tutarın ters "
                                 "işaretlisidir: devredilen bakiyeler folyolara geri gelir.")
                : QStringLiteral("Toplam, açık folyo bakiyelerinin ters işaretlisidir: her folyo "
                                 "bölümü sıfırlanır ve bakiyesi kredi departmanına devredilir "
                                 "(eksi tutar, devredilen borç bakiyesidir).");
        QString text =
                QStringLiteral(
                        "<p style=\"font-size: 11pt; font-weight: bold; margin-top: 4px\">Özet</p>"
                        "<table cellspacing=\"0\" cellpadding=\"2\">"
                        "<tr><td width=\"200\">Silinen önceki satır</td><td "
                        "align=\"right\"><b>%1</b>"
                        "</td></tr><tr><td>Yazılan satır</td><td "
                        "align=\"right\"><b>%2</b></td></tr>"
                        "<tr><td>Toplam</td><td align=\"right\"><b>%3 TL</b></td></tr></table>"
                        "<p>%4</p>")
                        .arg(turkish.toString(r.deleted), turkish.toString(r.written),
                             money(r.total), html(sign));
        text += QStringLiteral("<p style=\"font-size: 11pt; font-weight: bold; margin-top: "
                               "6px\">Denetimler</p><table width=\"100%\" cellspacing=\"0\" "
                               "cellpadding=\"2\">");
        if (r.checks.isEmpty())
            text += QStringLiteral("<tr><td>Denetim yapılmadı</td></tr>");
        for (const QString &check : r.checks)
            text += QStringLiteral("<tr><td width=\"8%\"><b>Tuttu</b></td><td>%1</td></tr>")
                            .arg(html(check));
        text += QStringLiteral("</table><p style=\"font-size: 11pt; font-weight: bold; "
                               "margin-top: 6px\">Yazılan satırlar</p>");
        return text;
    }

    QString signaturesHtml() const
    {
        const QString line = QStringLiteral("______________________________");
        const auto block = [&](const QString &title) {
            return QStringLiteral("<td width=\"50%\"><p><b>%1</b></p><p>Ad soyad: %2</p>"
                                  "<p>Tarih: %2</p><p>İmza: %2</p></td>")
                    .arg(html(title), line);
        };
        return QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"4\" "
                              "style=\"margin-top: 24px\"><tr>%1%2</tr></table>")
                .arg(block(QStringLiteral("Hazırlayan")), block(QStringLiteral("Onaylayan")));
    }

    QPdfWriter &m_writer;
    const Report &m_report;
    QString m_fileName;
    QFont m_font;
    QFont m_bold;
    QFont m_small;
    QTextDocument m_header;
    QTextDocument m_summary;
    QTextDocument m_signatures;
    double m_rowHeight = 0;
    double m_padding = 0;
    double m_footerHeight = 0;
    double m_gap = 0;
    QList<double> m_columns;
};

QString joinedDistinct(const QStringList &values)
{
    QStringList distinct;
    for (const QString &value : values) {
        if (!value.isEmpty() && !distinct.contains(value))
            distinct.append(value);
    }
    return distinct.join(QStringLiteral(", "));
}

// The reversal's department and texts are those of the rows it wrote.
void fillFromRows(Connection &db, Report &report)
{
    QStringList departments, descriptions, documents;
    db.select(reportTexts(report.recids), [&](const QVariantList &row) {
        QString department = row.value(0).toString();
        if (!row.value(1).toString().isEmpty())
            department += QStringLiteral(" – ") + row.value(1).toString();
        departments.append(department);
        documents.append(row.value(2).toString());
        descriptions.append(row.value(3).toString());
    });
    report.departmentCode = joinedDistinct(departments);
    report.departmentName.clear();
    report.documentNo = joinedDistinct(documents);
    report.description = joinedDistinct(descriptions);
}

} // namespace

Report YearEndReport(YearEndKind kind, const Figures &done)
{
    Report report;
    const bool agency = kind == YearEndKind::Agency;
    report.operation = agency ? QStringLiteral("Acenta yıl sonu devri")
                              : QStringLiteral("Ekstra yıl sonu devri");
    report.name = agency ? QStringLiteral("agency") : QStringLiteral("extra");
    report.recids = { yearEndRecid(kind) };
    report.deleted = done.replaced;
    report.written = done.rows;
    report.total = done.total;
    report.checks = done.checks;
    return report;
}

Report YearStartReport(const YearStartFigures &done)
{
    Report report;
    report.operation = QStringLiteral("Yıl başı geri alma");
    report.name = QStringLiteral("reversal");
    report.recids = { yearStartRecid(YearEndKind::Agency), yearStartRecid(YearEndKind::Extra) };
    report.reversal = true;
    report.deleted = done.agency.replaced + done.extra.replaced;
    report.written = done.agency.rows + done.extra.rows;
    report.total = done.agency.total + done.extra.total;
    report.checks = done.checks;
    return report;
}

QString ReportPath(const QString &dir, const Report &report)
{
    return QDir(QDir(dir).filePath(QStringLiteral("Devir")))
            .filePath(RunFileName(report.started,
                                  (report.rehearsal ? QStringLiteral("prova_") : QString())
                                          + report.name,
                                  report.runId, QStringLiteral("pdf")));
}

namespace {

using RowReader = std::function<void(const std::function<void(const FolioRow &)> &)>;

Failure reportFailure(const QString &dir, const Report &report, const QString &why = {})
{
    return Failure(QStringLiteral("Rapor yazılamadı: %1")
                           .arg(QDir::toNativeSeparators(ReportPath(dir, report))),
                   why);
}

QString writeReport(const QString &dir, const Report &report, const RowReader &read)
{
    const QString path = ReportPath(dir, report);
    const auto failed = [&](const QString &why = {}) { return reportFailure(dir, report, why); };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw failed();
    if (QFileInfo::exists(path))
        throw failed(QStringLiteral("Bu adla bir dosya zaten var."));

    // Written whole or not at all, under a name of its own until it is complete: a report cut
    // short would look like one of fewer folios.
    QTemporaryFile part(path + QStringLiteral(".XXXXXX"));
    if (!part.open())
        throw failed(part.errorString());
    try {
        QPdfWriter writer(&part);
        writer.setResolution(Resolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(16, 12, 16, 12), QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Devir Raporu: %1, %2")
                                .arg(report.operation, stamp(report.committed)));
        writer.setCreator(QStringLiteral("Pestovan"));
        Pages pages(writer, report, QFileInfo(path).fileName());

        // How many rows each page holds is fixed before the first is drawn, so every page
        // can say how many there are.
        const int first = pages.capacity(PageKind::First);
        const int middle = pages.capacity(PageKind::Middle);
        const int last = pages.capacity(PageKind::Last);
        const int only = pages.capacity(PageKind::Only);
        if (middle < 1 || last < 0 || (first < 0 && only < 0))
            throw failed(QStringLiteral("Başlık bilgileri bir sayfaya sığmıyor."));
        const int rows = report.written;
        QList<int> plan;
        if (rows <= only) {
            plan = { rows };
        } else {
            int rest = rows;
            plan.append(qMax(first, 0));
            rest -= plan.last();
            while (rest > last) {
                plan.append(qMin(middle, rest));
                rest -= plan.last();
            }
            plan.append(rest);
        }
        const auto kindOf = [&](qsizetype page) {
            if (plan.size() == 1)
                return PageKind::Only;
            if (page == 0)
                return PageKind::First;
            return page == plan.size() - 1 ? PageKind::Last : PageKind::Middle;
        };

        QPainter painter;
        if (!painter.begin(&writer))
            throw failed(part.errorString());
        qsizetype page = 0;
        QList<FolioRow> onPage;
        double carried = 0;
        double total = 0;
        int seen = 0;
        const auto flush = [&] {
            pages.draw(painter, kindOf(page), onPage, carried, int(page) + 1, int(plan.size()),
                       rows, total);
            for (const FolioRow &row : std::as_const(onPage))
                carried += row.amount;
            onPage.clear();
            ++page;
            if (page < plan.size() && !writer.newPage())
                throw failed(part.errorString());
        };
        const QString changed = QStringLiteral("Satırlar rapor yazılırken değişti: %1 satır "
                                               "bekleniyordu.");
        while (page < plan.size() - 1 && plan.at(page) == 0)
            flush();
        read([&](const FolioRow &row) {
            if (++seen > rows)
                throw failed(changed.arg(rows));
            onPage.append(row);
            total += row.amount;
            while (page < plan.size() - 1 && onPage.size() == plan.at(page))
                flush();
        });
        if (seen != rows)
            throw failed(changed.arg(rows));
        flush();
        if (!painter.end())
            throw failed(part.errorString());
    } catch (const Failure &failure) {
        if (failure.message() == failed().message())
            throw;
        // The engine's words: the rows could not be read.
        throw failed(failure.message());
    }
    if ((part.isOpen() && !part.flush()) || part.error() != QFileDevice::NoError)
        throw failed(part.errorString());
    part.close();
    if (!part.rename(path))
        throw failed(part.errorString());
    part.setAutoRemove(false);
    return path;
}

FolioRow folioRow(const QVariantList &row)
{
    return { row.value(0).toString(), row.value(1).toString(), row.value(2).toDouble(),
             row.value(3).toString() };
}

} // namespace

QString WriteReport(Connection &db, const QString &dir, const Report &given)
{
    Report report = given;
    try {
        if (report.reversal && report.departmentCode.isEmpty())
            fillFromRows(db, report);
    } catch (const Failure &failure) {
        throw reportFailure(dir, report, failure.message());
    }
    return writeReport(dir, report, [&](const std::function<void(const FolioRow &)> &row) {
        db.open(); // the statement follows the engine
        db.select(reportRows(report.recids, db.engine()),
                  [&](const QVariantList &values) { row(folioRow(values)); });
    });
}

ReportRows::ReportRows(Connection &db, const Report &report)
    : m_report(report)
    , m_file(std::make_unique<QTemporaryFile>())
{
    if (m_report.reversal && m_report.departmentCode.isEmpty())
        fillFromRows(db, m_report);
    const Failure failed(QStringLiteral("Raporun satırları geçici bir dosyaya yazılamadı: %1")
                                 .arg(QDir::toNativeSeparators(m_file->fileTemplate())));
    if (!m_file->open())
        throw failed;
    QDataStream out(m_file.get());
    db.open();
    db.select(reportRows(m_report.recids, db.engine()), [&](const QVariantList &values) {
        const FolioRow row = folioRow(values);
        out << row.folio << row.part << row.amount << row.iade;
        ++m_count;
    });
    if (out.status() != QDataStream::Ok || !m_file->flush())
        throw failed;
}

ReportRows::~ReportRows() = default;
ReportRows::ReportRows(ReportRows &&) noexcept = default;

QString ReportRows::write(const QString &dir) const
{
    return writeReport(dir, m_report, [this](const std::function<void(const FolioRow &)> &row) {
        if (!m_file->seek(0))
            throw Failure(m_file->errorString());
        QDataStream in(m_file.get());
        FolioRow read;
        for (qint64 i = 0; i < m_count; ++i) {
            in >> read.folio >> read.part >> read.amount >> read.iade;
            if (in.status() != QDataStream::Ok)
                throw Failure(QStringLiteral("Raporun satırları geçici dosyadan okunamadı"));
            row(read);
        }
    });
}
