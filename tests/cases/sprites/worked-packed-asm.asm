* SMSQ/E sprites made by sprite-converter @VERSION@
* from worked-packed-asm.png
* options --mode 32 --mask alpha --format asm --name hero
sp_hero
	dc.w	$0220,$00E0
	dc.w	16,1,0,0
	dc.l	s16p_hero-*
	dc.l	s16m_hero-*
	dc.l	0
s16p_hero
	dc.b	'RLE2'
	dc.l	32
	dc.b	$F1,$FF,$FF,$00
s16m_hero
	dc.b	'RLE1'
	dc.l	16
	dc.b	$F1,$FF
