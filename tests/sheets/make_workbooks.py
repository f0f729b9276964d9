#!/usr/bin/env python3
"""Writes the workbooks the import tests read, with spreadsheet libraries independent of
the program (openpyxl for .xlsx, xlwt for .xls), into the folder given as the argument.
Run by the build before the tests; every file is made afresh."""

import datetime
import io
import os
import re
import struct
import sys
import zipfile

import openpyxl
import xlwt

GOODS_TITLES = ["编号", "品名", "规格", "库存", "进价", "售价", "单位", "条码"]
GOODS_ROWS = [
    ["000001", "可口可乐", "330ml", 24, 1.85, 2.5, "罐", 6901234567890],
    ["000002", "雪碧 \"柠檬\"", "500ml", 0, 2.1, 3, "瓶", "6902222000011"],
    ["000003", "康师傅红烧牛肉面\n五连包", "5×100g", 10.5, 12.34567, 15.8, "袋", ""],
]


def goods_xlsx(path):
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "商品"
    sheet.append(GOODS_TITLES)
    for row in GOODS_ROWS:
        sheet.append(row)
    book.create_sheet("其他").append(["不读"])
    book.save(path)


def goods_xls(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("商品")
    for column, title in enumerate(GOODS_TITLES):
        sheet.write(0, column, title)
    for r, row in enumerate(GOODS_ROWS, start=1):
        for column, value in enumerate(row):
            sheet.write(r, column, value)
    book.add_sheet("其他").write(0, 0, "不读")
    book.save(path)


def cells_xlsx(path):
    """Dates, booleans, formulas, merged cells, a 1904-free workbook."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["日期", "时间", "真假", "公式", "合并", "数字"])
    sheet.append([datetime.date(2013, 11, 1), datetime.datetime(2024, 2, 29, 13, 45, 30),
                  True, "=1+2", "合并的值", 0.1])
    sheet.append([datetime.date(1900, 3, 1), None, False, None, None, -7])
    sheet["D3"] = '="文"&"本"'
    sheet.merge_cells("E2:F2")
    sheet["A4"] = 41579
    sheet["A4"].number_format = "yyyy\"年\"m\"月\"d\"日\""
    sheet["B4"] = 41579
    sheet["B4"].number_format = "0.00"
    book.save(path)
    # openpyxl stores no cached formula results; a spreadsheet program does. Put them in
    # as such a program would, so the reader's handling of <v> after <f> is tested.
    patch_part(path, "xl/worksheets/sheet1.xml",
               lambda xml: re.sub(r'<c r="D3"><f>(.*?)</f><v\s*/?>(</v>)?',
                                  r'<c r="D3" t="str"><f>\1</f><v>文本</v>',
                                  xml.replace("<f>1+2</f><v></v>", "<f>1+2</f><v>3</v>")
                                  .replace("<f>1+2</f><v />", "<f>1+2</f><v>3</v>")))


def patch_part(path, part, change):
    with zipfile.ZipFile(path) as source:
        items = [(info, source.read(info.filename)) for info in source.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for info, data in items:
            if info.filename == part:
                data = change(data.decode("utf-8")).encode("utf-8")
            target.writestr(info, data)


def cells_xls(path):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    date_style = xlwt.easyxf(num_format_str="yyyy-mm-dd")
    titles = ["日期", "真假", "合并", "数字"]
    for column, title in enumerate(titles):
        sheet.write(0, column, title)
    sheet.write(1, 0, datetime.date(2013, 11, 1), date_style)
    sheet.write(1, 1, True)
    sheet.write_merge(1, 1, 2, 3, "合并的值")
    sheet.write(2, 3, 12.5)
    sheet.write(2, 2, xlwt.Formula("1+2"))
    book.save(path)
    # xlwt stores no result with a formula; a spreadsheet program stores 3 here
    data = bytearray(open(path, "rb").read())
    at = 0
    while True:
        at = data.find(b"\x06\x00", at)
        if at < 0 or data[at + 4:at + 8] == b"\x02\x00\x02\x00":
            break
        at += 1
    data[at + 10:at + 18] = struct.pack("<d", 3.0)
    open(path, "wb").write(bytes(data))


def inline_xlsx(path):
    """A package written by hand as other programs write them: shared strings with rich
    text and a reading guide, inline strings, rows and cells without references, a 1904
    workbook, a relationship target written as an absolute part name."""
    parts = {
        "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
        "_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/main.xml"/></Relationships>',
        "book/main.xml": '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rr="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
        '<workbookPr date1904="1"/><sheets><sheet name="首页" sheetId="7" rr:id="rIdX"/></sheets></workbook>',
        "book/_rels/main.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rIdX" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/book/s/one.xml"/>'
        '<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="st.xml"/>'
        '<Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>',
        "book/strings.xml": '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<si><t>名称</t></si><si><r><t>日</t></r><r><rPr><b/></rPr><t>期</t></r><rPh sb="0" eb="2"><t>ri qi</t></rPh></si>'
        '<si><t xml:space="preserve"> 空格 </t></si></sst>',
        "book/st.xml": '<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>',
        "book/s/one.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
        '<row><c t="s"><v>0</v></c><c t="s"><v>1</v></c><c t="inlineStr"><is><t>内联</t></is></c></row>'
        '<row><c t="s"><v>2</v></c><c s="1"><v>0</v></c><c t="inlineStr"><is><r><t>甲</t></r><r><t>乙</t></r></is></c></row>'
        '<row r="5"><c r="C5"><v>1E3</v></c></row>'
        '</sheetData></worksheet>',
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as target:
        for name, text in parts.items():
            target.writestr(name, text)


def empty_xlsx(path):
    openpyxl.Workbook().save(path)


def empty_xls(path):
    book = xlwt.Workbook()
    book.add_sheet("Sheet1")
    book.save(path)


def titles_only_xlsx(path):
    book = openpyxl.Workbook()
    book.active.append(["编号", "品名"])
    book.save(path)


def formulas_xlsx(path):
    """Goods whose prices are formulas, stored without results as openpyxl writes them."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["编号", "品名", "进价", "售价"])
    sheet.append(["000001", "苹果", "=1+2", 5])
    sheet.append(["000002", "梨", 2, "=C3*2"])
    book.save(path)


def many_rows_xlsx(path, count):
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet()
    sheet.append(["编号", "品名", "规格", "库存", "进价", "售价", "单位"])
    for i in range(1, count + 1):
        sheet.append(["%06d" % i, "商品%d号" % i, "规格%d" % (i % 7), i % 100, i / 8, i / 4, "个"])
    book.save(path)


def many_rows_xls(path, count):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    for column, title in enumerate(["编号", "品名", "规格", "库存", "进价", "售价", "单位"]):
        sheet.write(0, column, title)
    for i in range(1, count + 1):
        for column, value in enumerate(["%06d" % i, "商品%d号" % i, "规格%d" % (i % 7),
                                        i % 100, i / 8, i / 4, "个"]):
            sheet.write(i, column, value)
    book.save(path)


def csv_files(folder):
    text = "编号,品名,进价\r\n000001,\"可乐, 大瓶\",2.5\r\n000002,\"他说\"\"好\"\"\n第二行\",3\r\n"
    with open(os.path.join(folder, "goods-utf8.csv"), "wb") as f:
        f.write(text.encode("utf-8"))
    with open(os.path.join(folder, "goods-bom.csv"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + text.encode("utf-8"))
    with open(os.path.join(folder, "goods-gbk.csv"), "wb") as f:
        f.write(text.encode("gbk"))
    with open(os.path.join(folder, "goods-tab.txt"), "wb") as f:
        f.write("编号\t品名\t进价\n000001\t可乐\t2.5\n".encode("utf-16"))


def broken_files(folder):
    with open(os.path.join(folder, "text.xlsx"), "w", encoding="utf-8") as f:
        f.write("这不是工作簿\n")
    good = io.BytesIO()
    openpyxl.Workbook().save(good)
    with open(os.path.join(folder, "truncated.xlsx"), "wb") as f:
        f.write(good.getvalue()[: len(good.getvalue()) // 2])
    with open(os.path.join(folder, "truncated.xls"), "wb") as f:
        data = open(os.path.join(folder, "goods.xls"), "rb").read()
        f.write(data[:700])
    # what a password-protected .xlsx is: a compound file holding the encrypted package
    # (here xlwt's compound file with its stream renamed)
    data = bytearray(open(os.path.join(folder, "goods.xls"), "rb").read())
    entry = data.find("Workbook\0".encode("utf-16-le"))
    name = "EncryptedPackage\0".encode("utf-16-le")
    data[entry:entry + len(name)] = name
    data[entry + 0x40:entry + 0x42] = len(name).to_bytes(2, "little")
    with open(os.path.join(folder, "encrypted.xlsx"), "wb") as f:
        f.write(bytes(data))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    goods_xlsx(os.path.join(folder, "goods.xlsx"))
    goods_xls(os.path.join(folder, "goods.xls"))
    cells_xlsx(os.path.join(folder, "cells.xlsx"))
    cells_xls(os.path.join(folder, "cells.xls"))
    inline_xlsx(os.path.join(folder, "inline.xlsx"))
    empty_xlsx(os.path.join(folder, "empty.xlsx"))
    empty_xls(os.path.join(folder, "empty.xls"))
    titles_only_xlsx(os.path.join(folder, "titles-only.xlsx"))
    formulas_xlsx(os.path.join(folder, "formulas.xlsx"))
    many_rows_xlsx(os.path.join(folder, "rows-5000.xlsx"), 5000)
    many_rows_xls(os.path.join(folder, "rows-5000.xls"), 5000)
    many_rows_xlsx(os.path.join(folder, "rows-10000.xlsx"), 10000)
    csv_files(folder)
    broken_files(folder)
    open(os.path.join(folder, "stamp"), "w").close()


if __name__ == "__main__":
    main()
