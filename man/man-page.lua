-- Turns a program's page under docs/ into a man page's body: the page's
-- title heading goes (the man page has its own), its "##" sections become
-- the man page's sections in capitals, tables become lists (a man page
-- reads them as terms and their explanations, and needs no tbl), and
-- images and links keep only their text.

local stringify = pandoc.utils.stringify

function Header(header)
  if header.level == 1 then
    return {}
  end
  header.level = header.level - 1
  if header.level == 1 then
    return pandoc.Header(1, pandoc.text.upper(stringify(header.content)))
  end
  return header
end

function Image()
  return {}
end

function Link(link)
  return link.content
end

local function has_image(element)
  local found = false
  pandoc.walk_block(element, { Image = function() found = true end })
  return found
end

-- A table of pictures shows nothing without them; any other table becomes
-- one entry a row: the first cell the term, each further cell a line headed
-- by its column's name.
function Table(tbl)
  if has_image(tbl) then
    return {}
  end
  local simple = pandoc.utils.to_simple_table(tbl)
  local items = {}
  for _, row in ipairs(simple.rows) do
    local term = pandoc.utils.blocks_to_inlines(row[1])
    local lines = {}
    for column = 2, #row do
      local text = pandoc.utils.blocks_to_inlines(row[column])
      if #row > 2 then
        local name = stringify(simple.headers[column])
        text = pandoc.List({ pandoc.Emph(name .. ":"), pandoc.Space() }) .. text
      end
      lines[#lines + 1] = pandoc.Para(text)
    end
    items[#items + 1] = { term, { lines } }
  end
  return pandoc.DefinitionList(items)
end

function Para(para)
  if #para.content == 0 then
    return {}
  end
  return para
end
